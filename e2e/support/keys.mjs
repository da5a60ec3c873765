// Key chords pressed through WebDriver's actions: the modifiers held in order, released in reverse.
export async function chord(app, modifiers, key) {
  let actions = app.driver.actions();
  for (const modifier of modifiers) actions = actions.keyDown(modifier);
  actions = actions.sendKeys(key);
  for (const modifier of [...modifiers].reverse()) actions = actions.keyUp(modifier);
  await actions.perform();
}

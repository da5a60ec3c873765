// Images for tests that check what a page may load.

// The smallest valid PNG: one transparent pixel.
export const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);

// Loads the URL into an image element of the page: "load" or "error".
export function loadImage(app, url) {
  return app.executeAsync(
    `const done = arguments[arguments.length - 1];
     const image = new Image();
     image.onload = () => done('load');
     image.onerror = () => done('error');
     image.src = arguments[0];`,
    url,
  );
}

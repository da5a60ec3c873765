import Content from './card_content.svelte';
import Root from './card.svelte';

export { Root, Content, Root as Card, Content as CardContent };

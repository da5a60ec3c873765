// Lucide icon shapes (ISC licence, lucide.dev) for the editor's DOM-built controls.
type IconNode = [tag: string, attrs: Record<string, string>][];

const path = (d: string): [string, Record<string, string>] => ['path', { d }];

const ICONS = {
	'unfold-vertical': [
		'M10 12H8',
		'M12 16v6',
		'M12 2v6',
		'M16 12h-2',
		'M22 12h-2',
		'M4 12H2',
		'm9 19 3 3 3-3',
		'm9 5 3-3 3 3'
	].map(path),
	'fold-vertical': [
		'M10 12H8',
		'M12 22v-6',
		'M12 8V2',
		'm15 19-3-3-3 3',
		'm15 5-3 3-3-3',
		'M16 12h-2',
		'M22 12h-2',
		'M4 12H2'
	].map(path),
	'unfold-horizontal': [
		'M12 10V8',
		'M12 16v-2',
		'M12 22v-2',
		'M12 4V2',
		'm19 15 3-3-3-3',
		'M22 12h-6',
		'm5 15-3-3 3-3',
		'M8 12H2'
	].map(path),
	'fold-horizontal': [
		'M12 10V8',
		'M12 16v-2',
		'M12 22v-2',
		'M12 4V2',
		'M16 12h6',
		'm19 15-3-3 3-3',
		'M2 12h6',
		'm5 15 3-3-3-3'
	].map(path),
	copy: [
		['rect', { width: '14', height: '14', x: '8', y: '8', rx: '2', ry: '2' }],
		path('M4 16c-1.1 0-2-.9-2-2V4c0-1.1.9-2 2-2h10c1.1 0 2 .9 2 2')
	],
	check: [path('M20 6 9 17l-5-5')],
	pencil: [
		'M21.174 6.812a1 1 0 0 0-3.986-3.987L3.842 16.174a2 2 0 0 0-.5.83l-1.321 4.352a.5.5 0 0 0 .623.622l4.353-1.32a2 2 0 0 0 .83-.497z',
		'm15 5 4 4'
	].map(path),
	'rotate-ccw': ['M3 12a9 9 0 1 0 9-9 9.75 9.75 0 0 0-6.74 2.74L3 8', 'M3 3v5h5'].map(path),
	link: [
		'M10 13a5 5 0 0 0 7.54.54l3-3a5 5 0 0 0-7.07-7.07l-1.72 1.71',
		'M14 11a5 5 0 0 0-7.54-.54l-3 3a5 5 0 0 0 7.07 7.07l1.71-1.71'
	].map(path),
	'trash-2': [
		'M3 6h18',
		'M19 6v14c0 1-1 2-2 2H7c-1 0-2-1-2-2V6',
		'M8 6V4c0-1 1-2 2-2h4c1 0 2 1 2 2v2',
		'M10 11v6',
		'M14 11v6'
	].map(path),
	'copy-x': [
		path('M4 16a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h10a2 2 0 0 1 2 2'),
		['rect', { x: '8', y: '8', width: '14', height: '14', rx: '2' }],
		path('m12.5 12.5 5 5'),
		path('m12.5 17.5 5-5')
	],
	'loader-circle': [path('M21 12a9 9 0 1 1-6.219-8.56')],
	'image-off': [
		['line', { x1: '2', x2: '22', y1: '2', y2: '22' }],
		path('M10.41 10.41a2 2 0 1 1-2.83-2.83'),
		['line', { x1: '13.5', x2: '6', y1: '13.5', y2: '21' }],
		['line', { x1: '18', x2: '21', y1: '12', y2: '15' }],
		path('M3.59 3.59A1.99 1.99 0 0 0 3 5v14a2 2 0 0 0 2 2h14c.55 0 1.052-.22 1.41-.59'),
		path('M21 15V5a2 2 0 0 0-2-2H9')
	]
} satisfies Record<string, IconNode>;

export type IconName = keyof typeof ICONS;

const SVG = 'http://www.w3.org/2000/svg';

export function icon_element(name: IconName, size: number): SVGSVGElement {
	const svg = document.createElementNS(SVG, 'svg');
	for (const [key, value] of Object.entries({
		width: String(size),
		height: String(size),
		viewBox: '0 0 24 24',
		fill: 'none',
		stroke: 'currentColor',
		'stroke-width': '2',
		'stroke-linecap': 'round',
		'stroke-linejoin': 'round',
		'aria-hidden': 'true'
	})) {
		svg.setAttribute(key, value);
	}
	svg.dataset.icon = name;
	for (const [tag, attrs] of ICONS[name] as IconNode) {
		const part = document.createElementNS(SVG, tag);
		for (const [key, value] of Object.entries(attrs)) part.setAttribute(key, value);
		svg.append(part);
	}
	return svg;
}

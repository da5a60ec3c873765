/** How a text file ends its lines and itself; written Markdown is given the same form. */
export interface FileForm {
	crlf: boolean;
	bom: boolean;
	final_newline: boolean;
}

const BOM = '\ufeff';

export function file_form_of(text: string): FileForm {
	const first_break = text.indexOf('\n');
	return {
		crlf: first_break > 0 && text[first_break - 1] === '\r',
		bom: text.startsWith(BOM),
		final_newline: text === '' || text.endsWith('\n')
	};
}

/** Serialiser output (LF, no BOM, one final line feed) in the file's own form. */
export function to_file_form(markdown: string, form: FileForm): string {
	let text = markdown.startsWith(BOM) ? markdown.slice(1) : markdown;
	if (!form.final_newline && text.endsWith('\n')) text = text.slice(0, -1);
	if (form.crlf) text = text.replace(/\r?\n/g, '\r\n');
	return form.bom ? BOM + text : text;
}

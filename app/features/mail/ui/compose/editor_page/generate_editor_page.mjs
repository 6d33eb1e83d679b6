// Writes the editor page: the template with the pinned editor scripts and style sheet
// inlined, and a content security policy that lets only those scripts run.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

const [template, jquery, editor, editorStyle, pageScript, output] = process.argv.slice(2);
const read = (path) => readFileSync(path, 'utf8');
const scripts = { JQUERY: read(jquery), EDITOR: read(editor), PAGE_SCRIPT: read(pageScript) };
for (const [name, text] of Object.entries(scripts)) {
  if (text.includes('</script')) throw new Error(`${name} cannot stand inside a script element`);
}
const style = read(editorStyle);
if (style.includes('</style')) throw new Error('the style sheet cannot stand inside a style element');
const hashes = Object.values(scripts).map((text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`);
const policy = [
  "default-src 'none'",
  `script-src ${hashes.join(' ')}`,
  "style-src 'unsafe-inline'",
  'img-src data: blob: cid: https:',
  "font-src 'none'",
  "connect-src 'none'",
  "media-src 'none'",
  "object-src 'none'",
  "frame-src 'none'",
  "form-action 'none'",
  "base-uri 'none'",
].join('; ');
const values = { ...scripts, EDITOR_STYLE: style, CONTENT_SECURITY_POLICY: policy };
const page = read(template).replace(/@([A-Z_]+)@/g, (whole, name) => {
  if (!(name in values)) throw new Error(`unknown place ${whole}`);
  return values[name];
});
writeFileSync(output, page);

// Writes the emoji table's C++ source from the pinned emoji data package.
//   node generate_emoji_table.mjs <emojibase-data folder> <output .cpp>
// The table keeps Unicode's order; every lookup key is stored once, pointing at the first
// entry that has it, in arrays sorted by their UTF-8 bytes for binary search.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [dataDir, outFile] = process.argv.slice(2);
const readJson = (...parts) => JSON.parse(readFileSync(join(dataDir, ...parts), 'utf8'));

const data = readJson('en', 'data.json');
const hexcodeForms = readJson('meta', 'hexcodes.json');
const unicodeNames = readJson('meta', 'unicode-names.json');
const groupMeta = readJson('meta', 'groups.json');
// Slack's short codes first, then GitHub's; no code of the first set names another emoji
// earlier in the table, so the first-in-order rule keeps Slack's meaning.
const shortCodeSets = [readJson('en', 'shortcodes', 'iamcal.json'), readJson('en', 'shortcodes', 'github.json')];

const asList = (value) => (value === undefined ? [] : Array.isArray(value) ? value : [value]);
const fromHexcode = (hexcode) => String.fromCodePoint(...hexcode.split('-').map((h) => parseInt(h, 16)));

const entries = [];
for (const base of data) {
  entries.push(base);
  for (const skin of base.skins ?? []) entries.push(skin);
}
// Stable: entries without an order (regional indicators) keep their place after the rest.
entries.sort((a, b) => (a.order ?? Infinity) - (b.order ?? Infinity));

// Qualification values of the data package: 0 fully qualified, 1 minimally, 2 unqualified.
const kFully = 0;
const kComponentGroup = 2;

let pool = [];
let poolSize = 0;
const poolOffsets = new Map();
function intern(text) {
  if (poolOffsets.has(text)) return poolOffsets.get(text);
  const bytes = Buffer.from(text, 'utf8');
  const offset = poolSize;
  pool.push(bytes);
  poolSize += bytes.length;
  poolOffsets.set(text, offset);
  return offset;
}
const ref = (text) => ({ offset: intern(text), length: Buffer.byteLength(text, 'utf8') });

const indexes = { character: new Map(), codePoints: new Map(), foldedName: new Map(), shortCode: new Map() };
const addKey = (index, key, entryIndex) => {
  if (key && !index.has(key)) index.set(key, entryIndex);
};

const lists = [];
const rows = entries.map((entry, index) => {
  const forms = hexcodeForms[entry.hexcode] ?? { [entry.hexcode]: kFully };
  // The fully qualified sequence, the form people and Slack send; the data's own
  // hexcode drops a trailing FE0F for some single characters.
  const fully = forms[entry.hexcode] === kFully
    ? entry.hexcode
    : Object.keys(forms).find((form) => forms[form] === kFully && !form.endsWith('-FE0E')) ?? entry.hexcode;
  const character = fromHexcode(fully);
  const name = unicodeNames[entry.hexcode] ?? entry.label;
  const aliases = asList(entry.emoticon);
  const shortCodes = [...new Set(shortCodeSets.flatMap((set) => asList(set[entry.hexcode])))];
  // Slack's own come first; how many there are.
  const slackShortCodes = new Set(asList(shortCodeSets[0][entry.hexcode])).size;

  addKey(indexes.character, character, index);
  addKey(indexes.codePoints, fully, index);
  for (const form of Object.keys(forms)) {
    addKey(indexes.character, fromHexcode(form), index);
    addKey(indexes.codePoints, form, index);
  }
  addKey(indexes.character, entry.emoji, index);
  for (const text of [name, entry.label, ...aliases]) addKey(indexes.foldedName, text.toLowerCase(), index);
  for (const code of shortCodes) addKey(indexes.shortCode, code, index);

  const aliasFirst = lists.length;
  lists.push(...aliases.map(ref));
  const shortFirst = lists.length;
  lists.push(...shortCodes.map(ref));
  const status = entry.group === kComponentGroup ? 3 : forms[fully] ?? kFully;
  return [
    ref(character), ref(fully), ref(name), ref(entry.label),
    entry.group ?? -1, entry.subgroup ?? -1, Math.round((entry.version ?? 0) * 10), status,
    aliasFirst, aliases.length, shortFirst, shortCodes.length, slackShortCodes,
  ];
});

const groupNames = Object.keys(groupMeta.groups).sort((a, b) => a - b).map((k) => ref(groupMeta.groups[k]));
const subgroupNames = Object.keys(groupMeta.subgroups).sort((a, b) => a - b).map((k) => ref(groupMeta.subgroups[k]));

const sortedKeys = (index) =>
  [...index.entries()]
    .map(([key, entry]) => ({ bytes: Buffer.from(key, 'utf8'), key, entry }))
    .sort((a, b) => Buffer.compare(a.bytes, b.bytes))
    .map(({ key, entry }) => `{${ref(key).offset},${ref(key).length},${entry}}`);

const keyTables = Object.fromEntries(Object.entries(indexes).map(([name, index]) => [name, sortedKeys(index)]));

// UTF-8 stays as it is (the source is UTF-8); octal escapes for the rest, since a
// hexadecimal escape would swallow a following hex digit.
function cString(buffer) {
  let out = '';
  for (const byte of buffer) {
    if (byte === 0x22 || byte === 0x5c || byte === 0x3f) out += '\\' + String.fromCharCode(byte);
    else if (byte >= 0x20 && byte !== 0x7f) out += String.fromCharCode(byte);
    else out += '\\' + byte.toString(8).padStart(3, '0');
  }
  return out;
}
const poolBytes = Buffer.concat(pool);
const poolLines = [];
// Lines break only before a character's first byte, never inside a UTF-8 sequence.
for (let start = 0; start < poolBytes.length;) {
  let end = Math.min(start + 120, poolBytes.length);
  while (end < poolBytes.length && (poolBytes[end] & 0xc0) === 0x80) ++end;
  poolLines.push(`"${Buffer.from(cString(poolBytes.subarray(start, end)), 'latin1').toString('utf8')}"`);
  start = end;
}

const refText = (r) => `{${r.offset},${r.length}}`;
const rowText = (row) => `{${row.slice(0, 4).map(refText).join(',')},${row.slice(4).join(',')}}`;
const chunked = (items, perLine) => {
  const lines = [];
  for (let i = 0; i < items.length; i += perLine) lines.push(items.slice(i, i + perLine).join(','));
  return lines.join(',\n');
};

const out = `// Generated by app/core/emoji/generate_emoji_table.mjs from the emoji data package; do not edit.
#include "app/core/emoji/emoji_table_data_p.h"

namespace quorin::emoji::data {

const char kPool[] =
${poolLines.join('\n')};

const Entry kEntries[] = {
${chunked(rows.map(rowText), 4)}
};
const int kEntryCount = ${rows.length};

const Text kLists[] = {
${chunked(lists.map(refText), 12)}
};

const Text kGroupNames[] = {${groupNames.map(refText).join(',')}};
const int kGroupCount = ${groupNames.length};
const Text kSubgroupNames[] = {${subgroupNames.map(refText).join(',')}};
const int kSubgroupCount = ${subgroupNames.length};

${Object.entries(keyTables).map(([name, keys]) => {
  const id = name[0].toUpperCase() + name.slice(1);
  return `const Key kBy${id}[] = {\n${chunked(keys, 8)}\n};\nconst int kBy${id}Count = ${keys.length};`;
}).join('\n\n')}

} // namespace quorin::emoji::data
`;
writeFileSync(outFile, out);

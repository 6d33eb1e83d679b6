// Writes the table the local peers check requests against, from the services' own
// published client and type packages pinned under npm/ (nothing of them is linked into the
// program or the tests; only this table is).
//   node generate_service_api_table.mjs <npm/node_modules> <output .cpp>
// The table is one JSON document:
//   google.<api>: {standard: [query names every method takes],
//                  methods: [{method, path, mediaPath, pathParams, query, body}],
//                  schemas: {Name: {field: child schema or ""}}}
//   graph: {Type: {extends, properties: {name: child type or ""}}} (lower camel case names)
//   slack: {"method.name": [argument names]}
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [modulesDir, outFile] = process.argv.slice(2);
const read = (...parts) => readFileSync(join(modulesDir, ...parts), 'utf8');

// Declarations of a .d.ts file: interfaces and type aliases with their members (at the
// top level of their braces) and the type names they build on.
function stripComments(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"])\/\/.*$/gm, '$1');
}

function balanced(text, start, open, close) {
  let depth = 0;
  for (let i = start; i < text.length; ++i) {
    if (text[i] === open) ++depth;
    else if (text[i] === close && --depth === 0) return i;
  }
  throw new Error(`unbalanced ${open} at ${start}`);
}

function members(body) {
  const found = {};
  let depth = 0;
  let current = '';
  const flush = () => {
    const match = /^\s*(?:readonly\s+)?('[^']+'|"[^"]+"|[\w$@.]+)\??\s*:([\s\S]*)$/.exec(current);
    if (match) found[match[1].replace(/^['"]|['"]$/g, '')] = match[2].trim();
    current = '';
  };
  for (const ch of body) {
    if ('{[(<'.includes(ch)) ++depth;
    if ('}])>'.includes(ch)) --depth;
    if (depth === 0 && (ch === ';' || ch === '\n')) flush();
    else current += ch;
  }
  flush();
  return found;
}

const notTypes = new Set(['Required', 'Partial', 'Omit', 'Pick', 'Record', 'NullableOption', 'Array', 'Readonly',
  'string', 'number', 'boolean', 'any', 'unknown', 'never', 'null', 'undefined', 'true', 'false', 'object']);

function typeNames(text) {
  const outside = text.replace(/'[^']*'|"[^"]*"/g, '');
  let flat = '';
  let depth = 0;
  for (const ch of outside) {
    if (ch === '{') ++depth;
    if (depth === 0) flat += ch;
    if (ch === '}') --depth;
  }
  return [...flat.matchAll(/[A-Za-z_$][\w$]*/g)].map((m) => m[0]).filter((name) => !notTypes.has(name));
}

function declarations(source) {
  const text = stripComments(source);
  const found = {};
  const head = /(?:export\s+)?(?:declare\s+)?(interface|type)\s+([\w$]+)\s*(<[^{=]*?>)?\s*(?:extends\s+([^{]+?))?\s*(=|\{)/g;
  let match;
  while ((match = head.exec(text))) {
    const [, kind, name, , extendsText, opener] = match;
    const at = head.lastIndex - 1;
    if (opener === '{') {
      const end = balanced(text, at, '{', '}');
      found[name] = { bases: extendsText ? typeNames(extendsText) : [], members: members(text.slice(at + 1, end)) };
      head.lastIndex = end + 1;
      continue;
    }
    // A type alias runs to the first ";" outside brackets.
    let depth = 0;
    let end = at + 1;
    for (; end < text.length; ++end) {
      const ch = text[end];
      if ('{[(<'.includes(ch)) ++depth;
      if ('}])'.includes(ch) || (ch === '>' && text[end - 1] !== '=')) --depth;
      if (depth <= 0 && ch === ';') break;
    }
    const expression = text.slice(at + 1, end);
    const own = {};
    let i = 0;
    let level = 0;
    while (i < expression.length) {
      const ch = expression[i];
      // An object literal, also inside a wrapper such as OptionalArgument<A & {...}>.
      if (ch === '{') {
        const close = balanced(expression, i, '{', '}');
        Object.assign(own, members(expression.slice(i + 1, close)));
        i = close + 1;
        continue;
      }
      if ('[(<'.includes(ch)) ++level;
      if ('])'.includes(ch) || (ch === '>' && expression[i - 1] !== '=')) --level;
      ++i;
    }
    found[name] = { bases: typeNames(expression), members: own };
    head.lastIndex = end + 1;
    void kind;
  }
  return found;
}

function allMembers(types, name, seen = new Set()) {
  const type = types[name];
  if (!type || seen.has(name)) return {};
  seen.add(name);
  const result = {};
  for (const base of type.bases) Object.assign(result, allMembers(types, base, seen));
  return Object.assign(result, type.members);
}

// Google's generated clients: each method's HTTP method, URL template, upload URL and
// path parameters come from the client code, its query parameters and body schema from
// the method's parameter declaration.
function googleApi(folder, version) {
  const code = read('@googleapis', folder, 'build', `${version}.js`);
  const types = declarations(read('@googleapis', folder, 'build', `${version}.d.ts`));
  const methods = [];
  const classes = [...code.matchAll(/class (Resource\$[\w$]+) \{/g)].map((m) => ({ at: m.index, name: m[1] }));
  const starts = /(\w+)\(paramsOrCallback, optionsOrCallback, callback\) \{/g;
  let match;
  while ((match = starts.exec(code))) {
    const block = code.slice(match.index, code.indexOf('createAPIRequest', match.index));
    const resource = classes.filter((c) => c.at < match.index).pop()?.name;
    const path = /url: \(rootUrl\s*\+\s*'([^']+)'\)/.exec(block)?.[1];
    if (!resource || !path) throw new Error(`no URL for ${match[1]} in ${folder}`);
    const method = /method: '(\w+)'/.exec(block)[1];
    const mediaPath = /mediaUrl: \(rootUrl\s*\+\s*'([^']+)'\)/.exec(block)?.[1] ?? '';
    const pathParams = [.../pathParams: \[([^\]]*)\]/.exec(block)[1].matchAll(/'([^']+)'/g)].map((m) => m[1]);
    const paramsName = `Params$${resource}$${match[1][0].toUpperCase()}${match[1].slice(1)}`;
    const params = allMembers(types, paramsName);
    const query = Object.keys(params).filter(
      (name) => !['auth', 'requestBody', 'media'].includes(name) && !pathParams.includes(name));
    const body = /Schema\$(\w+)/.exec(params.requestBody ?? '')?.[1] ?? '';
    methods.push({ method, path: path.replace(/^\/+/, '/'), mediaPath: mediaPath.replace(/^\/+/, '/'), pathParams,
                   query: query.filter((name) => !(name in types.StandardParameters.members)), body });
  }
  const standard = Object.keys(types.StandardParameters.members).filter((name) => name !== 'auth');
  const schemas = {};
  // An inline object becomes a schema of its own, named after its holder and field.
  const schemaOf = (name, memberTypes) => {
    const fields = {};
    for (const [field, fieldType] of Object.entries(memberTypes)) {
      const body = fieldType.startsWith('{') ? fieldType.slice(1, balanced(fieldType, 0, '{', '}')).trim() : null;
      if (body !== null && body.startsWith('[')) {
        fields[field] = ''; // a map: its keys are the caller's own
      } else if (body !== null) {
        const inner = `${name}.${field}`;
        schemaOf(inner, members(body));
        fields[field] = inner;
      } else {
        fields[field] = /Schema\$(\w+)/.exec(fieldType)?.[1] ?? '';
      }
    }
    schemas[name] = fields;
  };
  for (const [name, type] of Object.entries(types)) {
    if (name.startsWith('Schema$')) schemaOf(name.slice('Schema$'.length), type.members);
  }
  return { standard, methods, schemas };
}

// Graph's entity and complex types of the main namespace, with the type each property
// holds where that is itself a declared type (for checking nested bodies).
function graphTypes() {
  const source = read('@microsoft', 'microsoft-graph-types', 'microsoft-graph.d.ts');
  const mainNamespace = source.slice(0, source.search(/^export namespace /m));
  const types = declarations(mainNamespace);
  // Enumerations are type aliases of string unions: no members, nothing they build on.
  const isObjectType = (name) =>
    /^[A-Z]/.test(name) && types[name] && (Object.keys(types[name].members).length > 0 || types[name].bases.length > 0);
  const result = {};
  for (const [name, type] of Object.entries(types)) {
    if (!isObjectType(name)) continue;
    const properties = {};
    for (const [property, propertyType] of Object.entries(type.members)) {
      const inner = typeNames(propertyType).find((candidate) => isObjectType(candidate));
      properties[property] = inner ? inner[0].toLowerCase() + inner.slice(1) : '';
    }
    const lower = name[0].toLowerCase() + name.slice(1);
    const base = type.bases.find((candidate) => types[candidate]);
    result[lower] = { extends: base ? base[0].toLowerCase() + base.slice(1) : '', properties };
  }
  return result;
}

// Slack's Web API: the dotted method names of the client's method tree, each with the
// argument names its argument type allows.
function slackMethods() {
  const methodTree = stripComments(read('@slack', 'web-api', 'dist', 'methods.d.ts'));
  const requestDir = join('@slack', 'web-api', 'dist', 'types', 'request');
  const files = ['index.d.ts', 'common.d.ts'];
  const index = read(requestDir, 'index.d.ts');
  for (const match of index.matchAll(/from '\.\/([\w\-/]+)'/g)) files.push(`${match[1]}.d.ts`);
  const types = {};
  for (const file of new Set(files)) {
    try {
      Object.assign(types, declarations(read(requestDir, file)));
    } catch (error) {
      if (error.code !== 'ENOENT') throw error;
    }
  }
  const result = {};
  const path = [];
  const start = methodTree.indexOf('abstract class Methods');
  for (const line of methodTree.slice(start).split('\n')) {
    let match;
    if ((match = /^\s*(?:readonly\s+)?(\w+): \{\s*$/.exec(line))) path.push(match[1]);
    else if (/^\s*\};?\s*$/.test(line)) path.pop();
    else if ((match = /^\s*(\w+): Method\w*<(\w+)/.exec(line)) && path.length > 0) {
      result[[...path, match[1]].join('.')] = Object.keys(allMembers(types, match[2])).sort();
    }
  }
  return result;
}

const table = {
  google: {
    gmail: googleApi('gmail', 'v1'),
    calendar: googleApi('calendar', 'v3'),
    people: googleApi('people', 'v1'),
  },
  graph: graphTypes(),
  slack: slackMethods(),
};
for (const [name, api] of Object.entries(table.google)) {
  if (api.methods.length < 10) throw new Error(`only ${api.methods.length} methods read for ${name}`);
}
if (!table.slack['conversations.mark']?.includes('ts')) throw new Error('the Slack method tree was not read');
if (!('subject' in (table.graph.message?.properties ?? {}))) throw new Error('the Graph types were not read');

const json = JSON.stringify(table);
// Raw string pieces stay well under any compiler's literal limit.
const pieces = [];
for (let i = 0; i < json.length; i += 60000) pieces.push(`R"quorin(${json.slice(i, i + 60000)})quorin"`);
writeFileSync(outFile, `// Generated by generate_service_api_table.mjs from the pinned packages of npm/.
#include "tests/peers/service_api/service_api_table_p.h"

namespace quorin::test {

const char *const kServiceApiTablePieces[] = {
${pieces.join(',\n')},
    nullptr};

} // namespace quorin::test
`);

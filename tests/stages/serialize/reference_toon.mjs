// Encodes each value of a JSON array file with the reference TOON encoder and writes
// the encodings as a JSON array of strings. Usage: node reference_toon.mjs PKG IN OUT
import { readFileSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [pkg, input, output] = process.argv.slice(2);
const { encode } = await import(pathToFileURL(`${pkg}/dist/index.mjs`).href);
const values = JSON.parse(readFileSync(input, 'utf8'));
writeFileSync(output, JSON.stringify(values.map((v) => encode(v))));

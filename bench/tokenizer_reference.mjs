// Reference throughput for the tokenizer benchmark: encodes each given file with
// the pinned npm tiktoken (`encode(text, "all")`, as the counter does) and prints one line
// per file and encoding: "<file> <encoding> <bytes per CPU second> <tokens>". CPU time
// rather than wall time, so that other work on a shared machine does not count.
//
//   node bench/tokenizer_reference.mjs <npm dir> <seconds per measure> <file>...
import { readFileSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [npmDir, seconds, ...files] = process.argv.slice(2);
const { loadEncodings, ENCODINGS } = await import(join(here, "..", "scripts", "tokenizer_reference_counts.mjs"));
const encodings = await loadEncodings(npmDir);
const budget = Number(seconds) * 1000;

for (const file of files) {
  const text = readFileSync(file, "utf8");
  const bytes = Buffer.byteLength(text, "utf8");
  for (const name of ENCODINGS) {
    const enc = encodings[name];
    let tokens = enc.encode(text, "all").length;  // warm-up
    let runs = 0;
    const start = process.cpuUsage();
    let elapsed = 0;  // CPU milliseconds
    do {
      tokens = enc.encode(text, "all").length;
      ++runs;
      const used = process.cpuUsage(start);
      elapsed = (used.user + used.system) / 1000;
    } while (elapsed < budget);
    console.log(`${file} ${name} ${(bytes * runs) / (elapsed / 1000)} ${tokens}`);
  }
}

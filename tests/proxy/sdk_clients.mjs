// Real clients through a real `quarnex proxy`: the official OpenAI, Anthropic and Google
// GenAI SDKs for Node and curl, each making a plain and a streaming call. The SDKs find
// the proxy through the environment variables the README names. Mock upstreams here
// answer like each provider (OpenAI over plain HTTP, Anthropic and Google over HTTPS
// with a CA made for this run) and check that they got a valid, smaller body with the
// auth headers intact; the clients check they got what the upstream sent; for streams,
// the mock holds back the rest of the stream until the client has the first event.
//
// usage: node sdk_clients.mjs --quarnex PATH --npm-dir DIR
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { pinnedSpec } from '../../scripts/npm_pins.mjs';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith('--') ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []),
);

// The SDKs at the versions deps/npm pins, as bootstrap unpacked them.
function pinned(name) {
  return createRequire(path.join(args['npm-dir'], pinnedSpec(name), 'node_modules', '/'))(name);
}
const OpenAI = pinned('openai').default ?? pinned('openai');
const Anthropic = pinned('@anthropic-ai/sdk').default ?? pinned('@anthropic-ai/sdk');
const { GoogleGenAI } = pinned('@google/genai');

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quarnex-sdk-'));
process.on('exit', () => fs.rmSync(tmp, { recursive: true, force: true }));

function makeCertificates() {
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  const run = (...a) => execFileSync('openssl', a, { stdio: 'ignore' });
  run('req', '-x509', ...ec, '-keyout', `${tmp}/ca.key`, '-out', `${tmp}/ca.pem`, '-days', '2', '-subj', '/CN=SdkTestCA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  run('req', ...ec, '-keyout', `${tmp}/server.key`, '-out', `${tmp}/server.csr`, '-subj', '/CN=localhost');
  fs.writeFileSync(`${tmp}/ext.cnf`, 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n');
  run('x509', '-req', '-in', `${tmp}/server.csr`, '-CA', `${tmp}/ca.pem`, '-CAkey', `${tmp}/ca.key`, '-CAcreateserial',
    '-out', `${tmp}/server.pem`, '-days', '2', '-extfile', `${tmp}/ext.cnf`);
  return { ca: `${tmp}/ca.pem`, cert: fs.readFileSync(`${tmp}/server.pem`), key: fs.readFileSync(`${tmp}/server.key`) };
}

const LOG = Array.from({ length: 200 }, (_, i) => `2024-01-01 12:00:${10 + (i % 50)} INFO worker-3 processed batch id=${i} status=ok latency=12ms`).join('\n');
const QUESTION = 'Why is the build slow?';
// An agent's request: the question, a tool call and the log the tool returned.
const OPENAI_MESSAGES = [
  { role: 'user', content: QUESTION },
  { role: 'assistant', content: null, tool_calls: [{ id: 'call_1', type: 'function', function: { name: 'read_log', arguments: '{}' } }] },
  { role: 'tool', tool_call_id: 'call_1', content: LOG },
];
const ANTHROPIC_MESSAGES = [
  { role: 'user', content: QUESTION },
  { role: 'assistant', content: [{ type: 'tool_use', id: 'toolu_1', name: 'read_log', input: {} }] },
  { role: 'user', content: [{ type: 'tool_result', tool_use_id: 'toolu_1', content: LOG }] },
];
const GOOGLE_CONTENTS = [
  { role: 'user', parts: [{ text: QUESTION }] },
  { role: 'model', parts: [{ functionCall: { name: 'read_log', args: {} } }] },
  { role: 'user', parts: [{ functionResponse: { name: 'read_log', response: { output: LOG } } }] },
];

// What each mock answers: a JSON body, or a list of SSE events.
const ANSWERS = {
  openai: {
    json: { id: 'chatcmpl-1', object: 'chat.completion', created: 1, model: 'gpt-4o',
      choices: [{ index: 0, message: { role: 'assistant', content: 'Hello from the mock', refusal: null }, finish_reason: 'stop', logprobs: null }],
      usage: { prompt_tokens: 10, completion_tokens: 4, total_tokens: 14 } },
    events: ['Hel', 'lo', ' there'].map((t) => `data: ${JSON.stringify({ id: 'c1', object: 'chat.completion.chunk', created: 1, model: 'gpt-4o', choices: [{ index: 0, delta: { content: t }, finish_reason: null }] })}\n\n`).concat(['data: [DONE]\n\n']),
  },
  anthropic: {
    json: { id: 'msg_1', type: 'message', role: 'assistant', model: 'claude-mock-model', content: [{ type: 'text', text: 'Hello from the mock' }],
      stop_reason: 'end_turn', stop_sequence: null, usage: { input_tokens: 10, output_tokens: 4 } },
    events: [
      ['message_start', { type: 'message_start', message: { id: 'msg_2', type: 'message', role: 'assistant', model: 'claude-mock-model', content: [], stop_reason: null, stop_sequence: null, usage: { input_tokens: 10, output_tokens: 1 } } }],
      ['content_block_start', { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } }],
      ['content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: 'Hel' } }],
      ['content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: 'lo there' } }],
      ['content_block_stop', { type: 'content_block_stop', index: 0 }],
      ['message_delta', { type: 'message_delta', delta: { stop_reason: 'end_turn', stop_sequence: null }, usage: { output_tokens: 4 } }],
      ['message_stop', { type: 'message_stop' }],
    ].map(([name, data]) => `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`),
  },
  google: {
    json: { candidates: [{ content: { role: 'model', parts: [{ text: 'Hello from the mock' }] }, finishReason: 'STOP', index: 0 }],
      usageMetadata: { promptTokenCount: 10, candidatesTokenCount: 4, totalTokenCount: 14 }, modelVersion: 'gemini-2.0-flash' },
    events: ['Hel', 'lo there'].map((t) => `data: ${JSON.stringify({ candidates: [{ content: { role: 'model', parts: [{ text: t }] }, index: 0 }], modelVersion: 'gemini-2.0-flash' })}\r\n\r\n`),
  },
};

// One mock upstream per provider. `firstSeen` is resolved by the client when the first
// streamed event reached it; the mock waits for it (5 s at most) before the rest.
class Mock {
  constructor(provider, tls) {
    this.provider = provider;
    this.requests = [];
    this.firstSeen = null;
    const handler = (req, res) => {
      const parts = [];
      req.on('data', (d) => parts.push(d));
      req.on('end', async () => {
        const body = Buffer.concat(parts).toString('utf8');
        const record = { method: req.method, url: req.url, headers: req.headers, body, clientSawFirstBeforeLast: null };
        this.requests.push(record);
        const stream = req.url.includes('stream') || /"stream":\s*true/.test(body);
        const answer = ANSWERS[provider];
        if (!stream) {
          const text = JSON.stringify(answer.json);
          res.writeHead(200, { 'content-type': 'application/json', 'x-mock': provider });
          res.end(text);
          return;
        }
        res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
        res.write(answer.events[0]);
        const seen = this.firstSeen ?? Promise.resolve(false);
        record.clientSawFirstBeforeLast = await Promise.race([seen.then(() => true), sleep(5000).then(() => false)]);
        for (const e of answer.events.slice(1)) res.write(e);
        res.end();
      });
    };
    this.server = tls ? https.createServer({ cert: tls.cert, key: tls.key }, handler) : http.createServer(handler);
  }
  listen() {
    return new Promise((resolve) => this.server.listen(0, '127.0.0.1', () => resolve(this.server.address().port)));
  }
  expectStream() {
    let resolve;
    this.firstSeen = new Promise((r) => { resolve = r; });
    return resolve;
  }
  close() { this.server.closeAllConnections?.(); this.server.close(); }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function startProxy(upstreams, ca) {
  const child = spawn(args.quarnex, ['proxy', '--bind', '127.0.0.1:0', '--preset', 'aggressive',
    '--openai-upstream', upstreams.openai, '--anthropic-upstream', upstreams.anthropic, '--google-upstream', upstreams.google,
    '--ca-file', ca], { env: { ...process.env, QUARNEX_CONFIG: path.join(tmp, 'no-config.toml'), QUARNEX_DB_PATH: path.join(tmp, 'quarnex.db') }, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`proxy did not start: ${stderr}`)), 20000);
    child.stderr.on('data', (d) => {
      stderr += d;
      const m = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(stderr);
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    });
    child.on('exit', (code) => reject(new Error(`proxy exited with ${code}: ${stderr}`)));
  });
  return { child, port, log: () => stderr };
}

// The mock's view: a valid, smaller body with the auth headers as the client sent them.
function checkReceived(mock, auth, sentBody) {
  const got = mock.requests.at(-1);
  assert.ok(got, `${mock.provider} mock got no request`);
  const parsed = JSON.parse(got.body);
  assert.ok(got.body.length < sentBody.length, `${mock.provider}: body not smaller (${got.body.length} >= ${sentBody.length})`);
  for (const [name, value] of Object.entries(auth)) assert.equal(got.headers[name], value, `${mock.provider}: header ${name}`);
  return { got, parsed };
}

function sentBodyOf(provider, stream) {
  // The body the SDKs send, rebuilt to compare sizes (whitespace-free JSON, as the SDKs write).
  if (provider === 'openai') return JSON.stringify({ model: 'gpt-4o', messages: OPENAI_MESSAGES, ...(stream ? { stream: true } : {}) });
  if (provider === 'anthropic') return JSON.stringify({ model: 'claude-mock-model', max_tokens: 64, messages: ANTHROPIC_MESSAGES, ...(stream ? { stream: true } : {}) });
  return JSON.stringify({ contents: GOOGLE_CONTENTS });
}

function curl(port, target, headers, body, onData) {
  return new Promise((resolve, reject) => {
    const file = path.join(tmp, `body-${Math.random()}.json`);
    fs.writeFileSync(file, body);
    const child = spawn('curl', ['-sS', '--no-buffer', '--fail-with-body', '-X', 'POST', ...headers.flatMap((h) => ['-H', h]),
      '--data-binary', `@${file}`, `http://127.0.0.1:${port}${target}`]);
    const out = [];
    child.stdout.on('data', (d) => { out.push(d); onData?.(Buffer.concat(out).toString('utf8')); });
    let err = '';
    child.stderr.on('data', (d) => { err += d; });
    child.on('exit', (code) => (code === 0 ? resolve(Buffer.concat(out).toString('utf8')) : reject(new Error(`curl exit ${code}: ${err}`))));
  });
}

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

const certs = makeCertificates();
const mocks = { openai: new Mock('openai', null), anthropic: new Mock('anthropic', certs), google: new Mock('google', certs) };
const ports = Object.fromEntries(await Promise.all(Object.entries(mocks).map(async ([k, m]) => [k, await m.listen()])));
const proxy = await startProxy({
  openai: `http://127.0.0.1:${ports.openai}`,
  anthropic: `https://localhost:${ports.anthropic}`,
  google: `https://localhost:${ports.google}`,
}, certs.ca);
const base = `http://127.0.0.1:${proxy.port}`;

// The environment variables the README tells users to set.
process.env.OPENAI_BASE_URL = `${base}/v1`;
process.env.ANTHROPIC_BASE_URL = base;
process.env.GOOGLE_GEMINI_BASE_URL = base;
const OPENAI_KEY = 'sk-test-openai-SECRET';
const ANTHROPIC_KEY = 'sk-ant-test-SECRET';
const GOOGLE_KEY = 'AIza-test-SECRET';

test('openai sdk: chat completion', async () => {
  const client = new OpenAI({ apiKey: OPENAI_KEY, maxRetries: 0 });
  const completion = await client.chat.completions.create({ model: 'gpt-4o', messages: OPENAI_MESSAGES });
  assert.deepEqual(JSON.parse(JSON.stringify(completion)), ANSWERS.openai.json);
  const { got } = checkReceived(mocks.openai, { authorization: `Bearer ${OPENAI_KEY}` }, sentBodyOf('openai', false));
  assert.equal(got.url, '/v1/chat/completions');
});

test('openai sdk: streamed chat completion', async () => {
  const seen = mocks.openai.expectStream();
  const client = new OpenAI({ apiKey: OPENAI_KEY, maxRetries: 0 });
  const stream = await client.chat.completions.create({ model: 'gpt-4o', messages: OPENAI_MESSAGES, stream: true });
  let text = '';
  for await (const chunk of stream) { text += chunk.choices[0]?.delta?.content ?? ''; seen(); }
  assert.equal(text, 'Hello there');
  const { got } = checkReceived(mocks.openai, { authorization: `Bearer ${OPENAI_KEY}` }, sentBodyOf('openai', true));
  assert.equal(got.clientSawFirstBeforeLast, true, 'the first event was held back until the stream ended');
});

test('anthropic sdk: message', async () => {
  const client = new Anthropic({ apiKey: ANTHROPIC_KEY, maxRetries: 0 });
  const message = await client.messages.create({ model: 'claude-mock-model', max_tokens: 64, messages: ANTHROPIC_MESSAGES });
  assert.deepEqual(JSON.parse(JSON.stringify(message)), ANSWERS.anthropic.json);
  const { got } = checkReceived(mocks.anthropic, { 'x-api-key': ANTHROPIC_KEY }, sentBodyOf('anthropic', false));
  assert.ok(got.headers['anthropic-version'], 'anthropic-version header lost');
  assert.equal(got.url, '/v1/messages');
});

test('anthropic sdk: streamed message', async () => {
  const seen = mocks.anthropic.expectStream();
  const client = new Anthropic({ apiKey: ANTHROPIC_KEY, maxRetries: 0 });
  const stream = await client.messages.create({ model: 'claude-mock-model', max_tokens: 64, messages: ANTHROPIC_MESSAGES, stream: true });
  const types = [];
  let text = '';
  for await (const event of stream) {
    types.push(event.type);
    seen();
    if (event.type === 'content_block_delta') text += event.delta.text;
  }
  assert.equal(text, 'Hello there');
  assert.deepEqual(types, ['message_start', 'content_block_start', 'content_block_delta', 'content_block_delta', 'content_block_stop', 'message_delta', 'message_stop']);
  const { got } = checkReceived(mocks.anthropic, { 'x-api-key': ANTHROPIC_KEY }, sentBodyOf('anthropic', true));
  assert.equal(got.clientSawFirstBeforeLast, true, 'the first event was held back until the stream ended');
});

test('google genai sdk: generateContent', async () => {
  const ai = new GoogleGenAI({ apiKey: GOOGLE_KEY });
  const response = await ai.models.generateContent({ model: 'gemini-2.0-flash', contents: GOOGLE_CONTENTS });
  assert.equal(response.text, 'Hello from the mock');
  assert.deepEqual(JSON.parse(JSON.stringify(response.candidates)), ANSWERS.google.json.candidates);
  const { got } = checkReceived(mocks.google, { 'x-goog-api-key': GOOGLE_KEY }, sentBodyOf('google', false));
  assert.match(got.url, /^\/v1beta\/models\/gemini-2\.0-flash:generateContent/);
});

test('google genai sdk: generateContentStream', async () => {
  const seen = mocks.google.expectStream();
  const ai = new GoogleGenAI({ apiKey: GOOGLE_KEY });
  const stream = await ai.models.generateContentStream({ model: 'gemini-2.0-flash', contents: GOOGLE_CONTENTS });
  let text = '';
  for await (const chunk of stream) { text += chunk.text ?? ''; seen(); }
  assert.equal(text, 'Hello there');
  const { got } = checkReceived(mocks.google, { 'x-goog-api-key': GOOGLE_KEY }, sentBodyOf('google', true));
  assert.match(got.url, /:streamGenerateContent\?alt=sse$/);
  assert.equal(got.clientSawFirstBeforeLast, true, 'the first event was held back until the stream ended');
});

test('curl: plain call gets the upstream bytes exactly', async () => {
  const body = sentBodyOf('anthropic', false);
  const out = await curl(proxy.port, '/v1/messages', [`x-api-key: ${ANTHROPIC_KEY}`, 'anthropic-version: 2023-06-01', 'content-type: application/json'], body);
  assert.equal(out, JSON.stringify(ANSWERS.anthropic.json));
  checkReceived(mocks.anthropic, { 'x-api-key': ANTHROPIC_KEY, 'anthropic-version': '2023-06-01' }, body);
});

test('curl: streamed call gets the upstream bytes exactly, first event first', async () => {
  const seen = mocks.openai.expectStream();
  const body = sentBodyOf('openai', true);
  const out = await curl(proxy.port, '/v1/chat/completions', [`authorization: Bearer ${OPENAI_KEY}`, 'content-type: application/json'], body,
    (sofar) => { if (sofar.startsWith(ANSWERS.openai.events[0])) seen(); });
  assert.equal(out, ANSWERS.openai.events.join(''));
  const { got } = checkReceived(mocks.openai, { authorization: `Bearer ${OPENAI_KEY}` }, body);
  assert.equal(got.clientSawFirstBeforeLast, true, 'the first event was held back until the stream ended');
});

test('the log has one line per request and no key', async () => {
  await sleep(100);
  const lines = proxy.log().split('\n').filter((l) => / (openai|anthropic|google)\.\w+ /.test(l));
  assert.equal(lines.length, 8, proxy.log());
  for (const secret of [OPENAI_KEY, ANTHROPIC_KEY, GOOGLE_KEY]) assert.ok(!proxy.log().includes(secret), 'a key reached the log');
  for (const line of lines) assert.match(line, /tokens=\d+->\d+ saved=[\d.]+% compress=[\d.]+ms upstream=200 total=[\d.]+ms/);
});

test('SIGTERM stops the proxy with exit status 0', async () => {
  const exited = new Promise((resolve) => proxy.child.on('exit', (code, signal) => resolve({ code, signal })));
  proxy.child.kill('SIGTERM');
  const result = await Promise.race([exited, sleep(15000).then(() => ({ code: 'timeout' }))]);
  assert.deepEqual(result, { code: 0, signal: null });
  assert.match(proxy.log(), /quarnex proxy: stopped/);
});

let passed = 0;
let failed = 0;
for (const t of tests) {
  try {
    await t.fn();
    passed++;
    console.log(`ok - ${t.name}`);
  } catch (e) {
    failed++;
    console.log(`not ok - ${t.name}\n  ${String(e?.stack ?? e).split('\n').join('\n  ')}`);
  }
}
if (proxy.child.exitCode === null) proxy.child.kill('SIGKILL');
Object.values(mocks).forEach((m) => m.close());
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);

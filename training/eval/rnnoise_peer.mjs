// Runs RNNoise (its built-in model, through the WebAssembly build from npm)
// as an evaluation peer: raw float32 mono samples at 48 kHz in full scale
// ±1 on stdin, the denoised samples in the same form on stdout.
//
//   node training/eval/rnnoise_peer.mjs RNNOISE_JS < in.f32 > out.f32
//
// RNNOISE_JS is the package's dist/rnnoise.js; run_systems.py fetches it into
// training/cache/rnnoise and checks its SHA-256 before passing it here.
import { pathToFileURL } from "node:url";

// The build targets browsers only; it needs no more of one than a global
// named window.
globalThis.window = globalThis;

const { Rnnoise } = await import(pathToFileURL(process.argv[2]).href);

const chunks = [];
for await (const chunk of process.stdin) chunks.push(chunk);
const bytes = Buffer.concat(chunks);
const input = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));

const rnnoise = await Rnnoise.load();
const state = rnnoise.createDenoiseState();
const n = rnnoise.frameSize;
const output = new Float32Array(input.length);
const frame = new Float32Array(n);
// RNNoise works on 16-bit sample values.
for (let start = 0; start < input.length; start += n) {
  frame.fill(0);
  const end = Math.min(start + n, input.length);
  for (let i = start; i < end; ++i) frame[i - start] = input[i] * 32768;
  state.processFrame(frame);
  for (let i = start; i < end; ++i) output[i] = frame[i - start] / 32768;
}
state.destroy();
process.stdout.write(Buffer.from(output.buffer));

// Prints an I1 file as the viewer's reader reads it (same lines as DumpI1.java). The reader is
// taken from the template's script element "pernoly-i1-reader".
"use strict";
const fs = require("fs");
const [template, dataFile] = process.argv.slice(2);
const html = fs.readFileSync(template, "utf8");
const m = /<script id="pernoly-i1-reader">([\s\S]*?)<\/script>/.exec(html);
if (!m) throw new Error("no reader script in " + template);
const mod = { exports: {} };
new Function("module", m[1])(mod);
const bytes = fs.readFileSync(dataFile);
const index = mod.exports.readI1(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
let out = "";
for (const k of index.keywords) out += "K " + k.text + "\t" + k.urls.join(",") + "\n";
for (const u of index.urls) out += "U " + u.url + "\t" + u.title + "\n";
process.stdout.write(out);

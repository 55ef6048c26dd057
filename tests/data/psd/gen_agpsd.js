// Writes the layered PSD fixtures made by the npm package ag-psd (see make_fixtures.sh).
// Usage: node gen_agpsd.js <ag-psd module folder> <output folder>
'use strict';
const path = require('path');
const fs = require('fs');
const agpsd = require(path.join(process.argv[2], 'ag-psd'));
const out = process.argv[3];

let seed = 12345;
function next() {
  seed = (seed * 1103515245 + 12345) >>> 0;
  return seed >>> 16;
}
// Small layers of varied colours with some transparent and half-transparent pixels.
function pixels(width, height) {
  const data = new Uint8ClampedArray(width * height * 4);
  const alphas = [255, 255, 128, 0, 200];
  for (let i = 0; i < width * height; ++i) {
    data[i * 4] = next() & 255;
    data[i * 4 + 1] = next() & 255;
    data[i * 4 + 2] = next() & 255;
    data[i * 4 + 3] = alphas[next() % alphas.length];
  }
  return { width, height, data };
}
function layer(name, left, top, width, height, extra) {
  return Object.assign({ name, left, top, imageData: pixels(width, height) }, extra || {});
}

function documentOf() {
  seed = 12345;
  return {
    width: 9,
    height: 7,
    children: [
      layer('背景 base', 0, 0, 9, 7, { blendMode: 'normal' }),
      layer('hidden half', -2, -1, 4, 3, { hidden: true, opacity: 0.5 }),
      {
        name: 'グループ',
        opened: true,
        children: [
          layer('in group: a/b', 5, 4, 5, 4, { blendMode: 'multiply', opacity: 0.75 }),
          layer('ü?*<>|"', 1, 2, 1, 1, { blendMode: 'screen' }),
        ],
      },
      { name: 'empty', left: 0, top: 0, imageData: { width: 0, height: 0, data: new Uint8ClampedArray(0) } },
      { name: 'bright', adjustment: { type: 'brightness/contrast', brightness: 10, contrast: 5 } },
      layer('top 😀', 3, 3, 2, 2, { opacity: 0.2 }),
    ],
  };
}

fs.writeFileSync(path.join(out, 'ag_rle.psd'), agpsd.writePsdBuffer(documentOf(), {}));
fs.writeFileSync(path.join(out, 'ag_zip.psd'), agpsd.writePsdBuffer(documentOf(), { compress: true }));

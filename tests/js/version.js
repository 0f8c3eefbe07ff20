'use strict';
// The program's version as the tests expect it: the project version of the top CMakeLists.txt,
// which the build writes into the program and the page's header shows as "v" and the version.
const fs = require('node:fs');
const path = require('node:path');
const { REPO } = require('./http.js');

const cmake = fs.readFileSync(path.join(REPO, 'CMakeLists.txt'), 'utf8');
const found = /^\s*project\s*\(\s*[\w-]+\s+VERSION\s+(\d+\.\d+\.\d+)[\s)]/m.exec(cmake);
if (!found) throw new Error('no project(... VERSION x.y.z ...) in the top CMakeLists.txt');

const VERSION = found[1];

module.exports = { VERSION };

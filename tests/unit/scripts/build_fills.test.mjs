// The build's fills of the scripts' placeholders fail the build at any slip, naming the template and
// the placeholder, and write nothing then: the core's fill_scripts and the bridge object script's
// command_lists.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const tools = { fill_scripts: process.env.ZEPHRIK_FILL_SCRIPTS, command_lists: process.env.ZEPHRIK_COMMAND_LISTS };
for (const [name, file] of Object.entries(tools)) {
  if (!file) throw new Error(`no path to ${name} in its variable`);
}

// Runs `tool` on `template` with `names`; its exit status, what it wrote, and its standard error.
function fill(tool, template, names = []) {
  const dir = mkdtempSync(path.join(tmpdir(), 'zephrik-fill-'));
  try {
    const source = path.join(dir, 'template.js');
    const out = path.join(dir, 'out.js');
    const utf8Size = path.join(dir, 'utf8_size.js');
    writeFileSync(source, template);
    writeFileSync(utf8Size, '(function () {})()');
    const args = names.map((name) => name.replace('=FILE', '=' + utf8Size));
    const run = spawnSync(tools[tool], [source, out, ...args], { encoding: 'utf8' });
    return {
      status: run.status,
      out: existsSync(out) ? readFileSync(out, 'utf8') : null,
      error: run.stderr.replaceAll(source, 'TEMPLATE'),
    };
  } finally {
    rmSync(dir, { recursive: true });
  }
}

test('fill_scripts fills in the values it is asked for and keeps the invoke key for the run', () => {
  const got = fill('fill_scripts',
    "var n = @MAX_CALL_BYTES@, m = @MAX_CALL_BYTES@; var k = '@INVOKE_KEY@'; var p = @CALL_KEY_PART@; var f = @UTF8_SIZE@;",
    ['MAX_CALL_BYTES', 'INVOKE_KEY', 'CALL_KEY_PART', 'UTF8_SIZE=FILE']);
  assert.deepEqual(got, {
    status: 0,
    out: "var n = 1048494, m = 1048494; var k = '@INVOKE_KEY@'; var p = \",\\\"key\\\":\\\"\"; var f = (function () {})();",
    error: '',
  });
});

test('a slip in a template or in what the build asks fails, naming the template and the placeholder', () => {
  const cases = [
    ['fill_scripts', 'a placeholder the build knows no value for', 'var a = @NO_SUCH_VALUE@;', [],
      'fill_scripts: TEMPLATE names @NO_SUCH_VALUE@, which the build knows no value for'],
    ['fill_scripts', 'a value asked for that the template lacks', 'var a = 1;', ['MAX_CALL_BYTES'],
      'fill_scripts: TEMPLATE holds no @MAX_CALL_BYTES@ to fill in'],
    ['fill_scripts', 'a known placeholder left unasked', 'var a = @MAX_CALL_BYTES@;', [],
      'fill_scripts: TEMPLATE leaves @MAX_CALL_BYTES@ unfilled'],
    ['fill_scripts', 'an invoke key in a script that gets none', "var k = '@INVOKE_KEY@';", [],
      'fill_scripts: TEMPLATE leaves @INVOKE_KEY@ unfilled'],
    ['fill_scripts', 'an invoke key to keep that the template lacks', 'var a = 1;', ['INVOKE_KEY'],
      'fill_scripts: TEMPLATE holds no @INVOKE_KEY@ to fill in'],
    ['command_lists', 'no command lists', 'var c = {};', [],
      'command_lists: TEMPLATE holds no @COMMAND_GROUPS@ to fill in'],
    ['command_lists', 'another placeholder left', 'var c = @COMMAND_GROUPS@; var d = @OTHER@;', [],
      'command_lists: TEMPLATE leaves @OTHER@ unfilled'],
  ];
  for (const [tool, name, template, names, error] of cases) {
    assert.deepEqual(fill(tool, template, names), { status: 1, out: null, error: error + '\n' }, name);
  }
});

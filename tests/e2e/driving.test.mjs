// Driving a station from the test build of the program, with two SDL virtual pads, against the
// stand-in match server: binding by START, the driver view's video, the pads' InputPackets as the
// server receives them, the statistics line, and a match's cues as toasts.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startStandIn, testUser } from '../js/stand_in_server.js';
import { chooseServer, claim, openDriverView, signIn } from '../js/station_flow.js';
import { startPadsApp } from '../js/testpads.js';
import { sleep, text, waitText } from '../js/page.js';

const ana = testUser('ana', 'Ana Driver');

// Driver pad numbers: A is plugged first (slot 0), B second (slot 1); B's START is pressed first.
const A = 1;
const B = 2;

// Bytes 8 to 21 of a packet (the six axes and the buttons) for the pads' states set below.
const DRIVER_STATE = [['lx', 1], ['ly', -1], ['rx', 0.5], ['ry', -0.75], ['lt', 1], ['rt', 0]];
const DRIVER_TAIL = 'ff7f' + '0180' + '0040' + '01a0' + 'ff7f' + '0000' + '0108'; // A + d-pad up
const OPERATOR_TAIL = '01c0' + '0000'.repeat(5) + '2200'; // lx -0.5 (a half goes up); B + right shoulder

const CUE_TOASTS = ['3… 2… 1…', 'AUTO — hands off!', 'AUTO over', 'DRIVERS: GO!', 'FLOWER ownership unlocked',
  '20 seconds', 'MATCH OVER', 'Final score'];

const labels = (page) => page.evaluate(() => ['#lp1', '#lp2', '#p1', '#p2'].map((s) => {
  const e = document.querySelector(s);
  return `${e.className}: ${e.textContent}`;
}));

describe('driving a station with virtual pads', () => {
  let server;
  let app;
  before(async () => {
    server = await startStandIn({ users: [ana], args: ['--match-seconds-scale', '0.1'] });
    app = await startPadsApp();
    await chooseServer(app.page, server.url);
    await signIn(app.page, ana);
    await claim(app.page, 'Red1');
    await app.pads.attach(A);
    await app.pads.attach(B);
  });
  after(async () => {
    await app?.stop();
    await server?.close();
  });

  test('START binds the pads in the order it is pressed', async () => {
    await waitText(app.page, '#padsum', '2 gamepads (native)');
    assert.deepEqual(await labels(app.page), [
      'pad: gamepad1: press START', 'pad: gamepad2: press START', 'pad: gamepad1: press START', 'pad: gamepad2: press START']);
    await app.pads.press(B, 'start');
    await waitText(app.page, '#lp1', 'gamepad1: Xbox Controller');
    assert.equal(await text(app.page, '#lp2'), 'gamepad2: press START');
    await app.pads.press(A, 'start');
    await waitText(app.page, '#lp2', 'gamepad2: Xbox Controller');
    assert.deepEqual(await labels(app.page), [
      'pad on: gamepad1: Xbox Controller', 'pad on: gamepad2: Xbox Controller',
      'pad on: gamepad1: Xbox Controller', 'pad on: gamepad2: Xbox Controller']);
  });

  test('the driver view connects and plays the station\'s moving video', async () => {
    await openDriverView(app.page);
    assert.equal(await text(app.page, '#slot'), 'Ana Driver · Red1');
    await app.page.waitForFunction(() => {
      const v = document.querySelector('#v');
      return v.videoWidth === 640 && v.videoHeight === 360 && !v.paused && v.currentTime > 0.3;
    }, { timeout: 15000, polling: 100 });
    const seen = await app.page.evaluate(async () => {
      const v = document.querySelector('#v');
      let frames = 0;
      const count = () => { frames += 1; v.requestVideoFrameCallback(count); };
      v.requestVideoFrameCallback(count);
      const canvas = document.createElement('canvas');
      canvas.width = 64;
      canvas.height = 36;
      const ctx = canvas.getContext('2d', { willReadFrequently: true });
      const picture = () => {
        ctx.drawImage(v, 0, 0, 64, 36);
        return Array.from(ctx.getImageData(0, 0, 64, 36).data);
      };
      const first = picture();
      await new Promise((r) => setTimeout(r, 1000));
      const second = picture();
      return {
        frames,
        lit: first.some((x, i) => i % 4 !== 3 && x > 40),
        moved: first.some((x, i) => Math.abs(x - second[i]) > 16),
      };
    });
    assert.ok(seen.frames >= 10, `${seen.frames} frames in a second`);
    assert.ok(seen.lit, 'the picture is black');
    assert.ok(seen.moved, 'the picture did not change in a second');
  });

  test('the pads\' states reach the server as InputPackets, gamepad1 first', async () => {
    for (const [axis, value] of DRIVER_STATE) await app.pads.axis(B, axis, value);
    await app.pads.button(B, 'a', true);
    await app.pads.button(B, 'dpup', true);
    await app.pads.axis(A, 'lx', -0.5);
    await app.pads.button(A, 'b', true);
    await app.pads.button(A, 'rightshoulder', true);
    let last;
    const until = Date.now() + 10000;
    for (;;) {
      const red1 = (await server.inputs()).Red1;
      const one = red1['1'] && Buffer.from(red1['1'].hex, 'hex');
      const two = red1['2'] && Buffer.from(red1['2'].hex, 'hex');
      last = red1;
      // Both from one pad tick: consecutive sequence numbers.
      if (one && two && one.subarray(8).toString('hex') === DRIVER_TAIL && two.subarray(8).toString('hex') === OPERATOR_TAIL
          && two.readUInt16LE(2) === ((one.readUInt16LE(2) + 1) & 0xffff)) {
        assert.deepEqual([one.length, one[0], one[1], two[0], two[1]], [22, 0xb2, 1, 0xb2, 2]);
        const clock = await app.page.evaluate(() => Math.floor(performance.now()));
        const sent = one.readUInt32LE(4);
        assert.ok(sent <= clock && clock - sent < 5000, `sent at ${sent} ms, page clock ${clock} ms`);
        // Each packet reads the clock as it is built: the second may be a millisecond on.
        assert.ok([0, 1].includes(two.readUInt32LE(4) - sent), `send times ${sent} and ${two.readUInt32LE(4)}`);
        break;
      }
      if (Date.now() > until) assert.fail(`the server has ${JSON.stringify(last)}`);
      await sleep(50);
    }
    // Unchanged pads are sent again with the service's resend, about ten times a second.
    const before = last['1'].count;
    await sleep(1000);
    const after = (await server.inputs()).Red1;
    assert.ok(after['1'].count - before >= 6 && after['1'].count - before <= 14, `${after['1'].count - before} packets in a second`);
    assert.equal(after['1'].hex.slice(16), DRIVER_TAIL);
  });

  test('the statistics line shows a frame rate and a round-trip time', async () => {
    await waitText(app.page, '#stats', /^[1-9]\d*(\.\d+)? fps · dropped \d+ · input rtt \d+ ms · decoder /, 10000);
  });

  test('a started match\'s cues arrive as toasts, in order', async () => {
    await app.page.evaluate(() => {
      const t = document.querySelector('#toast');
      window.__toasts = [];
      new MutationObserver(() => window.__toasts.push(t.textContent)).observe(t, { childList: true, characterData: true, subtree: true });
    });
    await app.page.click('#match-start');
    await app.page.waitForFunction(() => window.__toasts.includes('Final score'), { timeout: 15000, polling: 50 });
    const toasts = await app.page.evaluate(() => window.__toasts);
    assert.ok(toasts.includes('Starting match…'), JSON.stringify(toasts));
    assert.deepEqual(toasts.filter((t) => CUE_TOASTS.includes(t)), CUE_TOASTS, JSON.stringify(toasts));
  });
});

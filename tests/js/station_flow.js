'use strict';
// A user's road through the page, step by step, with real clicks and typing: the server form,
// sign-in, a station in the lobby, the driver view. For the program's web view and for the page
// in a browser alike.
const { waitScreen, waitText } = require('./page');

// Replaces the text of the field `sel` by typing `value`.
async function typeInto(page, sel, value) {
  await page.$eval(sel, (e) => { e.value = ''; });
  await page.type(sel, value);
}

// Submits `url` on the server form; resolves once `screen` is shown.
async function chooseServer(page, url, screen = 's-login') {
  await page.click('#settings');
  await waitScreen(page, 's-server');
  await typeInto(page, '#server', url);
  await page.click('#serverform button[type=submit]');
  await waitScreen(page, screen, 15000);
}

// Signs in on the shown sign-in screen; resolves once the lobby is shown.
async function signIn(page, { username, password }) {
  await typeInto(page, '#u', username);
  await typeInto(page, '#p', password);
  await page.click('#loginform button[type=submit]');
  await waitScreen(page, 's-lobby', 15000);
}

// The lobby redraws its cards at every refresh, so a button found a moment ago may have been
// replaced by the time it is clicked: clicks go to the place where the station's button is drawn.
const stationCard = (name) => [...document.querySelectorAll('#slots .slot')].find((c) => c.querySelector('b')?.textContent === name);

// Takes `station` in the lobby; resolves once its card shows it as the user's own.
async function claim(page, station) {
  const where = await page.waitForFunction(`(() => {
    const b = (${stationCard})(${JSON.stringify(station)})?.querySelector('button');
    if (!b) return null;
    b.scrollIntoView({ block: 'center' });
    const r = b.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`, { timeout: 10000, polling: 50 });
  const { x, y } = await where.jsonValue();
  await page.mouse.click(x, y);
  await page.waitForFunction(`(() => {
    const card = (${stationCard})(${JSON.stringify(station)});
    return card && card.classList.contains('mine') && !document.querySelector('#toplay').disabled;
  })()`, { timeout: 10000, polling: 50 });
}

// "Open driver view →"; resolves once the session's connection state reads "connected".
async function openDriverView(page, timeout = 20000) {
  await page.click('#toplay');
  await waitScreen(page, 's-play');
  await waitText(page, '#conn', 'connected', timeout);
}

// The whole road from the server form to a connected driver view of `station`: `bind` presses
// START on a pad (a virtual one, or one of the browser's Gamepad API), which then shows as
// gamepad1 under `padName`.
async function driveStation(page, { url, user, station, bind, padName }) {
  await chooseServer(page, url);
  await signIn(page, user);
  await claim(page, station);
  await bind();
  await waitText(page, '#lp1', `gamepad1: ${padName}`);
  await openDriverView(page);
}

module.exports = { typeInto, chooseServer, signIn, claim, openDriverView, driveStation };

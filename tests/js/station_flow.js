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

// The claim button of a station's card in the lobby.
async function claimButton(page, station) {
  const handle = await page.waitForFunction((name) => {
    const card = [...document.querySelectorAll('#slots .slot')].find((c) => c.querySelector('b')?.textContent === name);
    return card && card.querySelector('button');
  }, { timeout: 10000, polling: 50 }, station);
  return handle.asElement();
}

// Takes `station` in the lobby; resolves once its card shows it as the user's own.
async function claim(page, station) {
  await (await claimButton(page, station)).click();
  await page.waitForFunction((name) => {
    const card = [...document.querySelectorAll('#slots .slot')].find((c) => c.querySelector('b')?.textContent === name);
    return card && card.classList.contains('mine') && !document.querySelector('#toplay').disabled;
  }, { timeout: 10000, polling: 50 }, station);
}

// "Open driver view →"; resolves once the session's connection state reads "connected".
async function openDriverView(page, timeout = 20000) {
  await page.click('#toplay');
  await waitScreen(page, 's-play');
  await waitText(page, '#conn', 'connected', timeout);
}

// Waits for a binding slot's label in the driver view's bar (`#p1` / `#p2`) to read `text`.
const waitPadLabel = (page, slot, text, timeout = 5000) => waitText(page, `#p${slot}`, `gamepad${slot}: ${text}`, timeout);

module.exports = { typeInto, chooseServer, signIn, claimButton, claim, openDriverView, waitPadLabel };

'use strict';
// A minimal X11 client: just enough to ask a window to close as a window manager would
// (WM_PROTOCOLS / WM_DELETE_WINDOW client message). Xvfb accepts local connections without auth.
const net = require('node:net');

function x11Pad(n) {
  return (4 - (n % 4)) % 4;
}

async function x11SendDeleteWindow(displayNumber, windowId) {
  const socket = net.createConnection(`/tmp/.X11-unix/X${displayNumber}`);
  let buffer = Buffer.alloc(0);
  let wanted = null;
  const waiters = [];
  socket.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    pump();
  });
  const failed = new Promise((_, reject) => {
    socket.on('error', reject);
    socket.on('close', () => reject(new Error('X connection closed')));
  });
  failed.catch(() => {});

  // Takes `n` bytes once they are there.
  function take(n) {
    return new Promise((resolve) => { waiters.push({ n, resolve }); pump(); });
  }
  function pump() {
    while (waiters.length && buffer.length >= waiters[0].n) {
      const { n, resolve } = waiters.shift();
      const bytes = buffer.subarray(0, n);
      buffer = buffer.subarray(n);
      resolve(bytes);
    }
  }
  const read = (n) => Promise.race([take(n), failed]);

  // Replies, events and errors are 32 bytes (+ extra for replies); events are skipped.
  async function reply() {
    for (;;) {
      const head = await read(32);
      if (head[0] === 0) throw new Error(`X error ${head[1]}`);
      if (head[0] === 1) {
        const extra = head.readUInt32LE(4) * 4;
        if (extra) await read(extra);
        return head;
      }
    }
  }

  try {
    await new Promise((resolve, reject) => { socket.once('connect', resolve); failed.catch(reject); });
    const setup = Buffer.alloc(12);
    setup.write('l', 0);
    setup.writeUInt16LE(11, 2);
    socket.write(setup);
    const head = await read(8);
    await read(head.readUInt16LE(6) * 4);
    if (head[0] !== 1) throw new Error('X server refused the connection');

    const internAtom = async (name) => {
      const n = Buffer.byteLength(name);
      const req = Buffer.alloc(8 + n + x11Pad(n));
      req[0] = 16; // InternAtom
      req.writeUInt16LE(req.length / 4, 2);
      req.writeUInt16LE(n, 4);
      req.write(name, 8);
      socket.write(req);
      return (await reply()).readUInt32LE(8);
    };
    const protocols = await internAtom('WM_PROTOCOLS');
    const del = await internAtom('WM_DELETE_WINDOW');

    const send = Buffer.alloc(44);
    send[0] = 25; // SendEvent, no propagation, empty event mask: goes to the window's owner
    send.writeUInt16LE(11, 2);
    send.writeUInt32LE(windowId, 4);
    send.writeUInt32LE(0, 8);
    send[12] = 33; // ClientMessage
    send[13] = 32; // format
    send.writeUInt32LE(windowId, 16);
    send.writeUInt32LE(protocols, 20);
    send.writeUInt32LE(del, 24);
    send.writeUInt32LE(0, 28); // CurrentTime
    socket.write(send);

    const sync = Buffer.alloc(4);
    sync[0] = 43; // GetInputFocus: its reply means the event went out
    sync.writeUInt16LE(1, 2);
    socket.write(sync);
    await reply();
  } finally {
    socket.destroy();
  }
}

module.exports = { x11SendDeleteWindow };

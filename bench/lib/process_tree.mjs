// A process and its descendants (the program with the web engine's helpers, or Chromium with its
// own), found through /proc/*/stat, and what they use: memory from smaps_rollup, CPU time from
// stat.
import fs from 'node:fs';

const TICKS_PER_SECOND = 100; // USER_HZ on Linux

// The fields of /proc/PID/stat after the command name (which may hold blanks and parentheses):
// fields[0] is the state, fields[1] the parent pid, fields[11] and [12] utime and stime.
function statFields(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

// pid -> parent pid, for every process visible in /proc.
function parents() {
  const map = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      map.set(Number(entry), Number(statFields(entry)[1]));
    } catch { /* ended meanwhile */ }
  }
  return map;
}

export function tree(root) {
  const ppid = parents();
  const found = [root];
  for (let i = 0; i < found.length; i++) {
    for (const [pid, parent] of ppid) if (parent === found[i]) found.push(pid);
  }
  return found;
}

// { pss, rss } in KiB from /proc/PID/smaps_rollup.
function memoryOf(pid) {
  const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number((new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text) || [0, 0])[1]);
  return { pss: field('Pss'), rss: field('Rss') };
}

// { pssKiB, rssKiB, processes } summed over the tree. PSS counts pages shared between the
// processes once; RSS counts them in every process.
export function treeMemory(root) {
  let pss = 0;
  let rss = 0;
  let processes = 0;
  for (const pid of tree(root)) {
    try {
      const m = memoryOf(pid);
      pss += m.pss;
      rss += m.rss;
      processes += 1;
    } catch { /* ended meanwhile */ }
  }
  return { pssKiB: pss, rssKiB: rss, processes };
}

// pid -> CPU seconds (user + system) so far, for every process of the tree.
export function treeCpu(root) {
  const cpu = new Map();
  for (const pid of tree(root)) {
    try {
      const f = statFields(pid);
      cpu.set(pid, (Number(f[11]) + Number(f[12])) / TICKS_PER_SECOND);
    } catch { /* ended meanwhile */ }
  }
  return cpu;
}

// CPU seconds that the tree used between two treeCpu() readings; a process that started in
// between counts from zero, one that ended in between is lost.
export function cpuBetween(before, after) {
  let seconds = 0;
  for (const [pid, s] of after) seconds += s - (before.get(pid) || 0);
  return seconds;
}

export const mib = (kib) => kib / 1024;

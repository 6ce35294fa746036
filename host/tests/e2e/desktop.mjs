// The host's process and its windows on the X display, as the end-to-end
// scripts look at them from outside.
import { execFileSync, spawnSync } from 'node:child_process';
import path from 'node:path';

// The host process WebKitWebDriver started from `binary`.
export function hostPid(driver, binary) {
  const out = execFileSync('ps', ['-o', 'pid=,args=', '--ppid', String(driver.pid)]).toString();
  const line = out.split('\n').find((l) => l.includes(path.basename(binary)));
  if (!line) throw new Error('the host process is not running');
  return Number(line.trim().split(/\s+/)[0]);
}

export const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// The id of the visible window with exactly this title, or null.
export function xwindow(title) {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`])
    .stdout.toString()
    .trim();
  return found ? found.split('\n')[0] : null;
}

export function windowGeometry(id) {
  // Without a valid id xwininfo waits for a click on a window, which never comes.
  if (!id) throw new Error('no window to measure');
  const info = execFileSync('xwininfo', ['-id', id], { timeout: 10000 }).toString();
  const field = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
  return {
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    width: field('Width'),
    height: field('Height'),
  };
}

// The pixel spread of a screenshot, or of the part `area` covers; a blank page has none.
export function spread(file, area) {
  const crop = area ? ['-crop', `${area.width}x${area.height}+${area.x}+${area.y}`] : [];
  const args = [
    file,
    ...crop,
    '-colorspace',
    'gray',
    '-format',
    '%[fx:standard_deviation]',
    'info:',
  ];
  return Number(execFileSync('convert', args).toString());
}

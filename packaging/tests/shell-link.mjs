// Reads a Windows shortcut (.lnk, the Shell Link Binary File Format): the
// target's path from the LinkInfo structure and the string data (working
// folder, arguments), which is what the shell starts.

const HAS_ID_LIST = 0x1;
const HAS_LINK_INFO = 0x2;
const HAS_NAME = 0x4;
const HAS_RELATIVE_PATH = 0x8;
const HAS_WORKING_DIR = 0x10;
const HAS_ARGUMENTS = 0x20;
const HAS_ICON_LOCATION = 0x40;
const IS_UNICODE = 0x80;
const LINK_CLSID = '0114020000000000c000000000000046';

const nulTerminated = (bytes, at, wide) => {
  if (wide) {
    let end = at;
    while (end + 1 < bytes.length && bytes.readUInt16LE(end) !== 0) end += 2;
    return bytes.toString('utf16le', at, end);
  }
  const end = bytes.indexOf(0, at);
  return bytes.toString('latin1', at, end < 0 ? bytes.length : end);
};

/** { target, workingDir, arguments, iconLocation } of a .lnk file's bytes. */
export function readShellLink(bytes) {
  if (bytes.length < 76 || bytes.readUInt32LE(0) !== 0x4c) throw new Error('not a shell link');
  if (bytes.toString('hex', 4, 20) !== LINK_CLSID) throw new Error('not a shell link (class id)');
  const flags = bytes.readUInt32LE(20);
  let at = 76;
  if (flags & HAS_ID_LIST) at += 2 + bytes.readUInt16LE(at);

  let target = null;
  if (flags & HAS_LINK_INFO) {
    const info = at;
    const size = bytes.readUInt32LE(info);
    const headerSize = bytes.readUInt32LE(info + 4);
    const infoFlags = bytes.readUInt32LE(info + 8);
    if (infoFlags & 0x1) {
      // VolumeIDAndLocalBasePath; the Unicode offsets exist when the header is 0x24+.
      const wide = headerSize >= 0x24;
      const baseOffset = wide ? bytes.readUInt32LE(info + 28) : bytes.readUInt32LE(info + 16);
      const suffixOffset = wide ? bytes.readUInt32LE(info + 32) : bytes.readUInt32LE(info + 24);
      target =
        nulTerminated(bytes, info + baseOffset, wide) +
        nulTerminated(bytes, info + suffixOffset, wide);
    }
    at += size;
  }

  const unicode = Boolean(flags & IS_UNICODE);
  const strings = {};
  for (const [flag, name] of [
    [HAS_NAME, 'name'],
    [HAS_RELATIVE_PATH, 'relativePath'],
    [HAS_WORKING_DIR, 'workingDir'],
    [HAS_ARGUMENTS, 'arguments'],
    [HAS_ICON_LOCATION, 'iconLocation'],
  ]) {
    if (!(flags & flag)) continue;
    const count = bytes.readUInt16LE(at);
    at += 2;
    const length = unicode ? count * 2 : count;
    // Wine counts a closing NUL; Windows does not.
    strings[name] = bytes
      .toString(unicode ? 'utf16le' : 'latin1', at, at + length)
      .replace(/\0+$/, '');
    at += length;
  }
  return {
    target,
    workingDir: strings.workingDir ?? null,
    arguments: strings.arguments ?? '',
    iconLocation: strings.iconLocation ?? null,
  };
}

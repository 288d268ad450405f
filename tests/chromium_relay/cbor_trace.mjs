// A trace of the DevTools messages the relay passes on, for comparing the
// real browser's conversation with the fake's: each CBOR envelope of one
// direction decoded into one JSON line (long texts and binary bodies cut to
// their size). Only what Chromium's CBOR uses: envelopes, maps and arrays
// (definite or not), texts, byte strings (tag 22), integers, doubles,
// true, false, null.
import fs from 'node:fs';

const start = Date.now();

function decode(bytes, at) {
  const first = bytes[at];
  const major = first >> 5, info = first & 31;
  let offset = at + 1, argument = info;
  if (info === 24) argument = bytes[offset++];
  else if (info === 25) (argument = bytes.readUInt16BE(offset)), (offset += 2);
  else if (info === 26) (argument = bytes.readUInt32BE(offset)), (offset += 4);
  else if (info === 27) (argument = Number(bytes.readBigUInt64BE(offset))), (offset += 8);
  const indefinite = info === 31;
  switch (major) {
    case 0: return [argument, offset];
    case 1: return [-1 - argument, offset];
    case 2: return [`<${argument} bytes>`, offset + argument];
    case 3: {
      const text = bytes.toString('utf8', offset, offset + argument);
      return [text.length > 300 ? `${text.slice(0, 120)}...<${argument} bytes>` : text, offset + argument];
    }
    case 4: case 5: {
      const out = major === 4 ? [] : {};
      for (let i = 0; indefinite ? bytes[offset] !== 0xff : i < argument; ++i) {
        let key, value;
        if (major === 5) [key, offset] = decode(bytes, offset);
        [value, offset] = decode(bytes, offset);
        if (major === 4) out.push(value);
        else out[key] = value;
      }
      return [out, indefinite ? offset + 1 : offset];
    }
    case 6: {
      // Tag 24 is the envelope (a byte string holding one item); 22 a body.
      if (argument === 24 && bytes[offset] === 0x5a) return decode(bytes, offset + 5);
      return decode(bytes, offset);
    }
    default:
      if (info === 20) return [false, offset];
      if (info === 21) return [true, offset];
      if (info === 22) return [null, offset];
      if (info === 27) return [bytes.readDoubleBE(at + 1), at + 9];
      if (info === 26) return [bytes.readFloatBE(at + 1), at + 5];
      throw new Error(`CBOR byte 0x${first.toString(16)} at ${at}`);
  }
}

// Frames one direction's bytes into envelopes (D8 18 5A, 4-byte length)
// and writes each as a line "<direction> <size> <json>" to the file. Bytes
// are joined only once a whole message is there (a 100 MB reply comes in
// thousands of reads), and a message over 1 MB is not decoded.
export function tracer(file, direction) {
  let chunks = [], buffered = 0;
  const take = (count) => {
    const joined = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks);
    chunks = joined.length > count ? [joined.subarray(count)] : [];
    buffered -= count;
    return joined.subarray(0, count);
  };
  const peekSize = () => {
    if (chunks[0].length < 7) chunks = [Buffer.concat(chunks)];
    return 7 + chunks[0].readUInt32BE(3);
  };
  return (chunk) => {
    chunks.push(chunk);
    buffered += chunk.length;
    const lines = [];
    while (buffered >= 7) {
      const size = peekSize();
      if (buffered < size) break;
      const message = take(size);
      let text;
      if (size > 1 << 20) {
        text = 'not decoded (over 1 MB)';
      } else {
        try {
          text = JSON.stringify(decode(message, 0)[0]);
        } catch (error) {
          text = `undecodable: ${error.message}`;
        }
      }
      lines.push(`${((Date.now() - start) / 1000).toFixed(3)} ${direction} ${size} ${text}`);
    }
    // One line per read: the messages that came together are marked so.
    if (lines.length > 1) lines[0] += ` [batch of ${lines.length}]`;
    if (lines.length) fs.appendFileSync(file, `${lines.join('\n')}\n`);
  };
}

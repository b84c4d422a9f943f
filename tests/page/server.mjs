// Serves the page over recordings: stands in for `k2r serve`, with its paths and documents, over the files that
// `k2r playlist --plain` makes.

import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const kTypes = {'.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript', '.mjs': 'text/javascript',
                '.svg': 'image/svg+xml', '.m4s': 'video/iso.segment', '.mp4': 'video/mp4'};
const kPolicy = "default-src 'self'; media-src 'self' blob:; worker-src blob: 'self'";
const iso = (ms) => new Date(ms).toISOString();
const beginOf = (name) => Date.parse(name.replace(/(....)(..)(..)T(..)(..)(.*)/, '$1-$2-$3T$4:$5:$6'));

/** By folder: what does not change any more. */
const finished = new Map();

/** The fragments of a recording, {uri, map, wall, length, recording}, by its plain view. */
function fragmentsOf(k2r, folder, view, recording) {
  if (finished.has(folder)) return finished.get(folder);
  fs.mkdirSync(view, {recursive: true});
  try {
    execFileSync(k2r, ['playlist', folder, '--plain', view], {stdio: 'pipe'});
  } catch {
    return {fragments: [], isFinished: false};  // It has no fragment yet.
  }
  const text = fs.readFileSync(path.join(view, 'index.m3u8'), 'utf8');
  const fragments = [];
  let shift, wall = 0, length, map;
  for (const line of text.split('\n')) {
    const value = line.slice(line.indexOf(':') + 1);
    if (line.startsWith('#EXT-X-MAP')) map = `${recording}/${/"(.*)"/.exec(line)[1]}`;
    else if (line.startsWith('#EXT-X-PROGRAM-DATE-TIME')) {
      shift ??= beginOf(recording) - Date.parse(value);
      wall = Date.parse(value) + shift;
    } else if (line.startsWith('#EXTINF')) length = parseFloat(value) * 1000;
    else if (line && !line.startsWith('#')) {
      fragments.push({uri: `${recording}/${line}`, map, wall, length, recording});
      wall += length;
    }
  }
  const found = {fragments, isFinished: text.includes('#EXT-X-ENDLIST')};
  if (found.isFinished) finished.set(folder, found);
  return found;
}

const bytesOf = (folder) => fs.readdirSync(folder).reduce((sum, name) => {
  const found = fs.statSync(path.join(folder, name), {throwIfNoEntry: false});
  return sum + (found?.size ?? 0);
}, 0);

function playlistOf(fragments, first, type, isEnded) {
  const lines = ['#EXTM3U', '#EXT-X-VERSION:7', '#EXT-X-TARGETDURATION:4', `#EXT-X-MEDIA-SEQUENCE:${first}`, ...type];
  let last;
  for (const fragment of fragments) {
    if (last && last.recording !== fragment.recording) lines.push('#EXT-X-DISCONTINUITY');
    if (last?.map !== fragment.map) lines.push(`#EXT-X-MAP:URI="${fragment.map}"`);
    if (!last || Math.abs(last.wall + last.length - fragment.wall) > 1) lines.push(`#EXT-X-PROGRAM-DATE-TIME:${iso(fragment.wall)}`);
    lines.push(`#EXTINF:${(fragment.length / 1000).toFixed(3)},`, fragment.uri);
    last = fragment;
  }
  return [...lines, ...isEnded ? ['#EXT-X-ENDLIST'] : [], ''].join('\n');
}

class StandIn {
  constructor(options) { Object.assign(this, options); }

  recordings(stream) {
    const folder = path.join(this.root, stream);
    if (!fs.existsSync(folder)) return [];
    return fs.readdirSync(folder).sort().map((name) => {
      const view = path.join(this.root, '..', 'view', stream, name);
      const {fragments, isFinished} = fragmentsOf(this.k2r, path.join(folder, name), view, name);
      const last = fragments.at(-1);
      const gaps = fragments.slice(1).map((next, i) => ({begin: fragments[i].wall + fragments[i].length, end: next.wall}))
          .filter(({begin, end}) => end - begin > 1);
      return {name, fragments, gaps, begin: beginOf(name), end: last ? last.wall + last.length : beginOf(name),
              state: isFinished ? 'finished' : 'recording', bytes: bytesOf(path.join(folder, name))};
    }).filter(({fragments}) => fragments.length > 0);
  }

  streams() {
    const since = iso(Date.now() - 60000);
    const media = (name) => {
      const list = this.recordings(name);
      return {recordings: list.length, bytes: list.reduce((sum, {bytes}) => sum + bytes, 0)};
    };
    const isLive = fs.existsSync(path.join(this.root, 'gate'));
    return [
      {name: 'attic', state: 'failed', since, lastError: {text: 'rtsp://camera:***@attic.lan/live: Connection refused', time: since},
       source: 'rtsp://camera:***@attic.lan/live', receivedBytesPerSecond: 0, recordings: 0, bytes: 0, recording: ''},
      {name: 'gate', state: isLive ? 'recording' : 'connecting', since, lastError: null, source: 'rtsp://gate.lan/live',
       receivedBytesPerSecond: isLive ? 310000 : 0, recording: '', ...media('gate')},
      {name: 'yard', state: 'stopped', since, lastError: null, source: 'rtsp://yard.lan/live', receivedBytesPerSecond: 0,
       recording: '', ...media('yard')}];
  }

  list(stream, query) {
    const from = Date.parse(query.get('start')) || 0, to = Date.parse(query.get('end')) || Infinity;
    const after = query.get('after') ?? '';
    const found = this.recordings(stream).filter(({begin, end, name}) => end > from && begin < to && name > after);
    const limit = Number(query.get('limit')) || 2;  // Small, so that a day takes more than one request.
    return {
      recordings: found.slice(0, limit).map(({name, begin, end, bytes, state, gaps}) => ({
        name, begin: iso(begin), end: iso(end), bytes, state, gaps: gaps.map((gap) => ({begin: iso(gap.begin), end: iso(gap.end)}))})),
      next: found.length > limit ? found[limit - 1].name : null};
  }

  playlist(stream, query) {
    const list = this.recordings(stream);
    const all = list.flatMap(({fragments}) => fragments);
    const isGrowing = list.at(-1)?.state === 'recording';
    if (!query.has('start')) {
      const first = Math.max(0, all.length - 10);
      return all.length > 0 && isGrowing && playlistOf(all.slice(first), first, [], false);
    }
    const from = Date.parse(query.get('start')), to = Date.parse(query.get('end')) || Infinity;
    const some = all.filter(({wall, length}) => wall + length > from && wall < to);
    const isEnded = !isGrowing || some.at(-1)?.wall + 10000 < all.at(-1).wall;
    return some.length > 0 && playlistOf(some, 0, [`#EXT-X-PLAYLIST-TYPE:${isEnded ? 'VOD' : 'EVENT'}`], isEnded);
  }

  /** The key frame is taken from the middle of a fragment's file. */
  snapshot(stream) {
    const last = this.recordings(stream).at(-1)?.fragments.at(-1);
    if (!last) return null;
    const view = path.join(this.root, '..', 'view', stream);
    const input = Buffer.concat([last.map, last.uri].map((name) => fs.readFileSync(path.join(view, name))));
    return execFileSync('ffmpeg', ['-v', 'error', '-i', '-', '-frames:v', '1', '-vf', 'scale=320:-2', '-f', 'mjpeg', '-'], {input});
  }

  answer(request, response) {
    const address = new URL(request.url, 'http://localhost');
    const send = (status, type, body) => response.writeHead(status, {'Content-Type': type, 'Content-Security-Policy': kPolicy}).end(body);
    const document = (body, status = 200) => send(status, 'application/json', JSON.stringify(body));
    const missing = (error) => document({error}, 404);
    if (!address.pathname.startsWith(this.prefix)) return missing('There is nothing.');
    const parts = address.pathname.slice(this.prefix.length).split('/');
    if (parts[0] !== 'v1') return this.file(path.join(this.web, parts.join('/') || 'index.html'), send);
    const [, , stream, what] = parts;
    if (!stream) return document({streams: this.streams()});
    if (request.method === 'POST') return response.writeHead(204).end();
    if (what === 'recordings') return document(this.list(stream, address.searchParams));
    if (what === 'index.m3u8') {
      const text = this.playlist(stream, address.searchParams);
      return text ? send(200, 'application/vnd.apple.mpegurl', text) : missing('nothing is recorded there');
    }
    if (what === 'export.mp4') return send(200, 'video/mp4', 'media');
    if (what === 'snapshot.jpg') {
      const picture = this.snapshot(stream);
      return picture ? send(200, 'image/jpeg', picture) : missing('there is no picture at or before that time');
    }
    return this.file(path.join(this.root, '..', 'view', ...parts.slice(2)), send);
  }

  file(name, send) {
    if (!fs.existsSync(name)) return send(404, 'text/plain', 'There is nothing.');
    send(200, kTypes[path.extname(name)] ?? 'application/octet-stream', fs.readFileSync(name));
  }
}

/**
 * Serves the page in `web` over the recordings in `root`, below `prefix`. The result has `url` and `close()`.
 */
export async function startServer({k2r, web, root, prefix = '/'}) {
  const standIn = new StandIn({k2r, web, root, prefix});
  const server = http.createServer((request, response) => {
    try {
      standIn.answer(request, response);
    } catch (error) {
      console.error(request.url, error);
      response.writeHead(500).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  standIn.url = `http://127.0.0.1:${server.address().port}${prefix}`;
  standIn.close = () => {
    server.closeAllConnections();
    server.close();
  };
  return standIn;
}

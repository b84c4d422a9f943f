// Runs `k2r serve` over the recordings of a test, behind a proxy with a prefix.

import {spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

const kPrefix = '/video/k2r/';

const listen = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));

export async function freePort() {
  const one = net.createServer();
  const port = await listen(one);
  await new Promise((resolve) => one.close(resolve));
  return port;
}

/** "attic" cannot be reached, "gate" records `input`, "yard" is stopped. */
const configText = (root, input) => `
[server]
listen = "127.0.0.1:0"
[storage]
root = "${root}"
durability = "process"
[recording]
fragment_duration = "2s"
[[stream]]
name = "attic"
source = "rtsp://camera:secret@127.0.0.1:9/live"
[[stream]]
name = "gate"
source = "${input}"
[[stream]]
name = "yard"
source = "rtsp://127.0.0.1:9/live"
enabled = false
`;

/** Resolves with the address at which the program listens. */
function addressOf(daemon) {
  return new Promise((resolve, reject) => {
    let text = '';
    daemon.stderr.on('data', (data) => {
      text += data;
      const found = /listening on 127\.0\.0\.1:(\d+)/.exec(text);
      if (found) resolve(Number(found[1]));
    });
    daemon.on('exit', () => reject(new Error(`k2r serve ended: ${text}`)));
  });
}

/** Passes requests below the prefix on, without it. */
function proxyTo(port) {
  return http.createServer((request, response) => {
    if (!request.url.startsWith(kPrefix)) return response.writeHead(404).end();
    const {method, headers} = request;
    const onward = http.request({port, host: '127.0.0.1', method, headers, path: request.url.slice(kPrefix.length - 1)}, (answer) => {
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
    onward.on('error', () => response.destroy());
    response.on('close', () => onward.destroy());
    request.pipe(onward);
  });
}

/** Serves the page in `web` over the recordings in `root`. The result has `url` and `close()`. */
export async function startServer({k2r, web, root, input}) {
  const config = path.join(root, '..', 'k2r.toml');
  fs.writeFileSync(config, configText(root, input), {mode: 0o600});
  const daemon = spawn(k2r, ['serve', '--config', config],
                       {env: {...process.env, K2R_WEB: web}, stdio: ['ignore', 'ignore', 'pipe']});
  const ended = new Promise((resolve) => daemon.on('exit', resolve));
  const proxy = proxyTo(await addressOf(daemon));
  const port = await listen(proxy);
  const close = () => {
    proxy.closeAllConnections();
    proxy.close();
    daemon.kill();
    return ended;
  };
  return {url: `http://127.0.0.1:${port}${kPrefix}`, close};
}

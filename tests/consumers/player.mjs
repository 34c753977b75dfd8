// Loads SWF files in Ruffle inside one headless Chromium and reports what
// the player saw of each: its metadata, what the movie traced, and whether
// it panicked or failed to load.
//
//   node player.mjs JOBS.json RESULTS.json
//
// JOBS.json: {"root": DIR, "files": [{"id": ..., "path": RELATIVE_TO_ROOT,
// "frames": how many frames it plays}, ...]}. Every file is served from a server on 127.0.0.1
// that this script starts and stops; every request to any other address is
// aborted. Chromium is the one on PATH (or QUILLORN_CHROMIUM); nothing
// downloads a browser.
import { readFileSync, writeFileSync, createReadStream, statSync, accessSync, constants } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import os, { tmpdir } from "node:os";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";

const require = createRequire(import.meta.url);
const { chromium } = require("playwright-core");

const here = path.dirname(fileURLToPath(import.meta.url));
const ruffleDir = path.dirname(require.resolve("@ruffle-rs/ruffle/package.json"));
const [jobsPath, resultsPath] = process.argv.slice(2);
const jobs = JSON.parse(readFileSync(jobsPath, "utf8"));
// Pages that play at once in the one browser.
const parallel = Math.max(1, Number(process.env.QUILLORN_PLAYER_PAGES) ||
                             Math.min(6, Math.max(2, os.cpus().length)));

export function findChromium() {
  const named = process.env.QUILLORN_CHROMIUM;
  const candidates = named ? [named] : [];
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) candidates.push(path.join(dir, name));
  }
  for (const candidate of candidates) {
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {}
  }
  return null;
}

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".swf": "application/x-shockwave-flash", ".map": "application/json" };

function serve(root) {
  const server = createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    let file = null;
    if (url.pathname === "/") file = path.join(here, "player.html");
    else if (url.pathname.startsWith("/ruffle/")) file = path.join(ruffleDir, url.pathname.slice(8));
    else if (url.pathname.startsWith("/swf/")) file = path.join(root, decodeURIComponent(url.pathname.slice(5)));
    let size = -1;
    try {
      if (file) size = statSync(file).isFile() ? statSync(file).size : -1;
    } catch {}
    if (size < 0) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
                              "Content-Length": size, "Cache-Control": "no-store" });
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Runs in the page: one fresh player per file. The movie plays `frames`
// frames by the page's own clock (player.html), whatever the machine's
// load: an input and its output are judged at the same point of their
// lives, after the same frames' scripts ran.
async function play({ url, frames, loadMs }) {
  const stage = document.getElementById("stage");
  stage.replaceChildren();
  const player = window.RufflePlayer.newest().createPlayer();
  player.style.width = "200px";
  player.style.height = "150px";
  stage.appendChild(player);
  const traces = [];
  const result = { traces };
  // Read at once: a panic right after it takes the metadata away.
  let seen = null;
  player.addEventListener("loadedmetadata", () => { seen = player.ruffle().metadata; }, { once: true });
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const panicked = () => !!player.shadowRoot?.querySelector("#panic");
  try {
    await player.ruffle().load({ url, autoplay: "off", unmuteOverlay: "hidden", splashScreen: false,
                                 allowNetworking: "none", openUrlMode: "deny", contextMenu: "off",
                                 warnOnUnsupportedContent: false, showSwfDownload: false,
                                 logLevel: "error", allowScriptAccess: false });
    // Only takes effect when set once load() has made the player instance.
    player.ruffle().traceObserver = (message) => traces.push(String(message));
    player.ruffle().resume();
  } catch (error) {
    result.error = "load: " + String(error);
  }
  if (!result.error) {
    // Loading is the network's and the browser's work: waited for by the
    // wall clock. The clock stands still meanwhile, so no frame runs.
    for (const end = Date.now() + loadMs; !seen && !panicked() && Date.now() < end;) await sleep(20);
    if (seen) {
      const m = seen;
      result.metadata = { swfVersion: m.swfVersion, isActionScript3: m.isActionScript3, width: m.width,
                          height: m.height, frameRate: m.frameRate, numFrames: m.numFrames,
                          backgroundColor: m.backgroundColor ?? null };
      // A little more than one frame's time a tick: one frame a tick.
      const step = (1000 / Math.max(m.frameRate, 0.01)) * (1 + 1e-6);
      result.frames = 0;
      // The first tick only starts the player's clock.
      for (window.quillornClock.tick(0); result.frames < frames && !panicked(); result.frames++) {
        window.quillornClock.tick(step);
        await sleep(0);
      }
    } else if (!panicked()) {
      result.error = "no loadedmetadata within " + loadMs + " ms";
    }
  }
  await sleep(0);
  result.panic = panicked();
  if (result.panic) result.panicText = (player.shadowRoot.querySelector("#panic")?.textContent || "").slice(0, 400);
  try {
    player.ruffle().pause?.();
  } catch {}
  player.remove();
  return result;
}

async function main() {
  const executablePath = findChromium();
  if (!executablePath) {
    console.error("no chromium on PATH");
    process.exit(3);
  }
  const server = await serve(jobs.root);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = mkdtempSync(path.join(tmpdir(), "quillorn-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--autoplay-policy=no-user-gesture-required", "--mute-audio",
                // Every page plays at full speed, not only the one in front.
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--disable-backgrounding-occluded-windows"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  // What the browser leaves in a temporary directory (PulseAudio's pulse-*
  // where no XDG_RUNTIME_DIR is set) goes with the profile.
  const browserTmp = path.join(profile, "tmp");
  mkdirSync(browserTmp);
  const env = { ...process.env, TMPDIR: browserTmp };
  const context = await chromium.launchPersistentContext(profile, { executablePath, headless: true, args, env });
  const blocked = [];
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(origin + "/")) return route.continue();
    blocked.push(url);
    return route.abort();
  });
  const results = {};
  const started = Date.now();
  async function worker(queue) {
    const page = await context.newPage();
    await page.bringToFront();
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.goto(origin + "/");
    await page.waitForFunction(() => window.RufflePlayer && window.RufflePlayer.newest);
    for (let job = queue.shift(); job; job = queue.shift()) {
      errors.length = 0;
      const url = origin + "/swf/" + job.path.split(path.sep).map(encodeURIComponent).join("/");
      let fresh = false;
      try {
        const options = { url, frames: job.frames, loadMs: 20000 };
        results[job.id] = await page.evaluate(play, options);
        // A file that did not load in time gets one more try, on a machine
        // that may be busy.
        if (results[job.id].error && !results[job.id].panic) results[job.id] = await page.evaluate(play, options);
        // After a panic every later player of the page panics too.
        fresh = results[job.id].panic;
      } catch (error) {
        results[job.id] = { error: "page: " + String(error), traces: [] };
        fresh = true;
      }
      if (fresh) {
        await page.goto(origin + "/");
        await page.waitForFunction(() => window.RufflePlayer && window.RufflePlayer.newest);
      }
      if (errors.length) results[job.id].pageErrors = [...errors];
    }
    await page.close();
  }
  try {
    await Promise.all(Array.from({ length: parallel }, () => worker(jobs.files)));
  } finally {
    await context.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }
  writeFileSync(resultsPath, JSON.stringify({ results, blocked, browser: executablePath,
                                              seconds: (Date.now() - started) / 1000 }, null, 1));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

// The browser build played in headless Chromium, as a player on a phone would:
//   node browser_test.mjs --url http://127.0.0.1:PORT/ --out DIR [--play-seconds 60]
// It opens the page at a phone's size (touch), taps through the menu to a level, lets the
// autoplayer play, checks the console and the summary the page reports, reloads and checks
// the coins were kept, then looks at the page at a desktop size. Screenshots and figures go
// to DIR (figures.json). Exit status 0 when every check held.
import fs from "node:fs";
import path from "node:path";
import os from "node:os";
import { execFileSync } from "node:child_process";
import puppeteer from "puppeteer-core";

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith("--") ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []));
const url = args.url;
const out = args.out || "browser-test";
const playSeconds = Number(args["play-seconds"] || 60);
// The game's web time endpoint (tools/webtime), served beside the page.
const query = "?bot&seed=7" + (args.time ? "&GLOOMRUN_TIME_ENDPOINT=" + encodeURIComponent(args.time) : "");
fs.mkdirSync(out, { recursive: true });

const failures = [];
const check = (ok, what) => {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failures.push(what);
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Chromium from PATH (Debian's package) or CHROMIUM.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch {}
  }
  throw new Error("no chromium on PATH (scripts/setup.sh --web installs Debian's); or set CHROMIUM");
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "gloomrun-chromium-"));
const flags = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required",
  "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"];
// Chromium refuses to start as root with its sandbox; a user's run keeps it.
if (process.getuid?.() === 0) flags.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: findChromium(), args: flags, userDataDir: profile,
  headless: true, protocolTimeout: 120000 });

const consoleErrors = [];
const figures = {};
try {
  const page = await browser.newPage();
  page.on("console", (m) => {
    if (m.type() === "error") consoleErrors.push(m.text());
    if (process.env.VERBOSE) console.log("page: " + m.text());
  });
  page.on("pageerror", (e) => consoleErrors.push(String(e)));
  page.on("requestfailed", (r) => consoleErrors.push("request failed: " + r.url()));

  const summary = () => page.evaluate(() =>
    (window.Module && Module.calledRun && Module._gloomrun_summary) ? JSON.parse(Module.UTF8ToString(Module._gloomrun_summary())) : null);
  const buttons = () => page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._gloomrun_buttons())));
  const waitFor = async (what, test, seconds) => {
    const until = Date.now() + seconds * 1000;
    while (Date.now() < until) {
      const s = await summary().catch(() => null);
      if (s && test(s)) return s;
      await sleep(100);
    }
    throw new Error("timed out waiting for " + what);
  };

  // A phone held sideways.
  await page.setViewport({ width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 1 });
  const started = Date.now();
  await page.goto(url + query, { waitUntil: "load" });
  const menu = await waitFor("the menu's first frame", (s) => s.page.drawn_frames > 0 && s.menu_page, 120);
  figures.first_menu_frame_ms = Date.now() - started;
  figures.first_frame_after_main_ms = menu.page.first_frame_ms;
  check(menu.scene === "MainMenu", `the page opens in the menu (${menu.menu_page} page)`);
  await sleep(1500);
  await page.screenshot({ path: path.join(out, "menu-844x390.png") });

  // Taps through the menu: past the first-start page, Play, the first level.
  const taps = [];
  for (let i = 0; i < 30; ++i) {
    const s = await summary();
    if (s.scene !== "MainMenu") break;
    const shown = await buttons();
    const pick = ["Continue_Button", "LevelSelect_Button", "Start_Button"]
      .map((h) => shown.find((b) => b.handlers.includes(h))).find(Boolean);
    if (pick) {
      taps.push(pick.handlers[0]);
      await page.touchscreen.tap(pick.x + pick.w / 2, pick.y + pick.h / 2);
    }
    await sleep(700);
  }
  const level = await waitFor("a level", (s) => s.scene !== "MainMenu", 30);
  check(level.scene !== "MainMenu", `taps lead to a level (${taps.join(", ")} to ${level.scene})`);

  // The autoplayer plays.
  await sleep(2000);
  await page.screenshot({ path: path.join(out, "level-844x390.png") });
  await sleep(playSeconds * 1000 - 2000);
  const played = await summary();
  await page.screenshot({ path: path.join(out, "level-later-844x390.png") });
  figures.play = { frames: played.frames, drawn_frames: played.page.drawn_frames, frame_ms: played.page.frame_ms,
    score: played.score, coins: played.coins, game_overs: played.game_overs };
  check(played.frames >= playSeconds * 60 * 0.9, `the game ran ${played.frames} frames in ${playSeconds} s`);
  check(played.errors === 0, `the game reported ${played.errors} errors`);
  check(played.score > 0, `the autoplayer scored (${played.score})`);
  check(played.coins > 0, `coins were collected (${played.coins})`);

  // The page is hidden (the player switches away), then opened again: the coins are kept.
  await page.evaluate(() => { Module._gloomrun_page_hidden(); });
  await page.waitForFunction(() => Module.gloomrunSaves > 0 && !(Module.gloomrunPersist && Module.gloomrunPersist.busy),
    { timeout: 20000 });
  const kept = played.coins;
  await page.reload({ waitUntil: "load" });
  const again = await waitFor("the menu after the reload", (s) => s.page.drawn_frames > 0 && s.menu_page, 120);
  check(again.coins === kept, `the coins were kept across the reload (${again.coins} of ${kept})`);

  // A desktop browser's window.
  await page.setViewport({ width: 1280, height: 720, isMobile: false, hasTouch: false, deviceScaleFactor: 1 });
  await sleep(1500);
  await page.screenshot({ path: path.join(out, "menu-1280x720.png") });
  await page.keyboard.press("Enter");
  await sleep(1000);
  await page.screenshot({ path: path.join(out, "menu-keys-1280x720.png") });

  check(consoleErrors.length === 0, `no errors in the console${consoleErrors.length ? ": " + consoleErrors.slice(0, 5).join(" | ") : ""}`);
} catch (e) {
  check(false, "the browser test ran to its end: " + e.message);
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
fs.writeFileSync(path.join(out, "figures.json"), JSON.stringify(figures, null, 2) + "\n");
console.log(JSON.stringify(figures));
process.exit(failures.length ? 1 : 0);

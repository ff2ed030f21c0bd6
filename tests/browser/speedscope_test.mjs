// The timelines of a shop run (four worker threads whose workflows
// overlap, a packer thread per order, two devices, rotation) loaded into
// speedscope in headless chromium: in speedscope's own format and as a
// Trace Event Format document, with a track per thread and per service.
// Fails on any warning or error speedscope gives on import; in speedscope's
// format every thread is a profile and the frames are the scopes' names
// alone (no id, no arguments), as its Sandwich view lists them. Windows
// cut through workflows: a --until window leaves scopes open at its end
// (nested ones ended at one record once gave speedscope ends out of
// order), a --since window starts with Closes whose Opens it left out.
// Leaves a
// screenshot of the Time Order view in the work folder.
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fail, launch, options, run, shopLogs, skip, watchedPage } from "./browser.mjs";

const o = options();
let speedscope;
try {
    speedscope = createRequire(import.meta.url).resolve("speedscope/package.json");
} catch (e) {
    skip(`no speedscope in tests/browser/node_modules (tools/install-deps.sh installs it): ${e.message.split("\n")[0]}`);
}
const release = path.join(path.dirname(speedscope), "dist", "release");
const logs = shopLogs(o);

// What the records say: per thread, the names of its scopes (an Open's
// first line up to '#').
const lines = run(o.reader, ["--format", "jsonl", "--dir", logs]).trim().split("\n").map((l) => JSON.parse(l));
const threads = new Set(lines.map((r) => `${r.pid}:${r.tid}`));
const names = new Set(
    lines.filter((r) => r.scope === "open").map((r) => r.message.split("\n")[0].split("#")[0]),
);

const origin = "http://speedscope.invalid";
const files = {};
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json" };
const serve = (p) => {
    const name = p.replace(/^\//, "");
    if (files[name]) return { body: files[name], type: "application/json" };
    try {
        return { body: readFileSync(path.join(release, name)), type: types[path.extname(name)] || "application/octet-stream" };
    } catch {
        return null;
    }
};

const { browser, close } = await launch();
try {
    // Windows that end or start inside workflows: scopes left open at the
    // end, Closes whose Opens are not in the window.
    const middle = lines[Math.floor(lines.length / 2)].time;
    for (const [format, tracks, window] of [
        ["speedscope", "thread", []],
        ["speedscope", "service", []],
        ["speedscope", "thread", ["--since", middle]],
        ["trace", "thread", []],
        ["trace", "service", []],
        ["trace", "thread", ["--until", middle]],
    ]) {
        const label = `--format ${format} --tracks ${tracks} ${window.join(" ")}`;
        const file = `${format}-${tracks}${window.length ? "-window" : ""}.json`;
        files[file] = run(o.reader, ["--format", format, "--tracks", tracks, ...window, "--dir", logs], {
            to: path.join(o.work, file),
        });
        const { page, seen } = await watchedPage(browser, {
            origin,
            serve,
            viewport: { width: 1400, height: format === "speedscope" && tracks === "thread" ? 2400 : 900 },
        });
        await page.goto(`${origin}/index.html#profileURL=${encodeURIComponent(`${origin}/${file}`)}`);
        // The toolbar names the profile shown, "(K/N)" once loaded.
        const toolbar = page.getByText(/\(\d+\/\d+\)/).first();
        await toolbar.waitFor({ timeout: 60000 });
        const shownProfile = async () => (await toolbar.textContent()).match(/\((\d+)\/(\d+)\)/).slice(1).map(Number);
        const [, profiles] = await shownProfile();
        // Chromium's software WebGL notes its own stalls on the console;
        // the rest is the page's.
        const said = seen.console.filter(
            (m) => (m.type === "warning" || m.type === "error") && !/^\[\.WebGL-[^\]]*\]GL Driver Message/.test(m.text),
        );
        if (said.length) fail(`${label}: speedscope said on import:\n  ${said.slice(0, 10).map((m) => m.text).join("\n  ")}`);
        if (seen.errors.length) fail(`${label}: errors on the page: ${seen.errors.join("; ")}`);
        if (seen.refused.length) fail(`${label}: requests left the page: ${seen.refused.join(", ")}`);

        const doc = JSON.parse(files[file]);
        if (format === "speedscope" && !window.length) {
            if (tracks === "thread" && profiles !== threads.size)
                fail(`${label}: ${profiles} profiles for ${threads.size} threads`);
            if (tracks === "service" && profiles <= threads.size)
                fail(`${label}: ${profiles} profiles, not one per service on a thread`);
            if (profiles !== doc.profiles.length) fail(`${label}: speedscope shows ${profiles} of ${doc.profiles.length}`);
        }
        if (format === "speedscope" && tracks === "thread" && !window.length) {
            await page.screenshot({ path: path.join(o.work, "speedscope.png"), clip: { x: 0, y: 0, width: 1400, height: 210 } });
            // Sandwich lists each frame once, by the name speedscope gives it,
            // for the profile shown: every profile in turn.
            const shown = new Set();
            await page.getByText("Sandwich").first().click();
            while ((await shownProfile())[0] > 1) await page.keyboard.press("p"); // the one before
            for (let i = 1; i <= profiles; ++i) {
                if ((await shownProfile())[0] !== i) throw new Error(`profile ${i} is not shown`);
                // A symbol's row: its colour swatch, then its name; as many
                // as the profile has frames.
                const symbol = "table tr td:nth-child(3) span[style*=background]";
                const frames = new Set(doc.profiles[i - 1].events.map((e) => e.frame)).size;
                await page.waitForFunction(
                    ([selector, n]) => document.querySelectorAll(selector).length === n,
                    [symbol, frames],
                );
                for (const name of await page.$$eval(symbol, (spans) => spans.map((s) => s.parentElement.textContent)))
                    shown.add(name);
                await page.keyboard.press("n"); // the next one
            }
            shown.delete("");
            const extra = [...shown].filter((n) => !names.has(n));
            const missing = [...names].filter((n) => !shown.has(n));
            if (extra.length) fail(`${label}: frames that are not a scope's name alone: ${extra.slice(0, 5).join(" | ")}`);
            if (missing.length) fail(`${label}: scopes without a frame: ${missing.slice(0, 5).join(" | ")}`);
        }
        await page.close();
    }
} finally {
    await close();
}
if (!process.exitCode) console.log("ok");

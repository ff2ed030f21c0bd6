// What the browser tests share: their arguments, the runs of the shop and
// of jotwell-log, a skip with its reason, and one headless chromium
// (Debian's, driven by playwright-core) that reaches nothing but what a
// test hands it.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";

export const SKIP = 77;

export function skip(reason) {
    console.log(`SKIPPED: ${reason}`);
    process.exit(SKIP);
}

export function fail(text) {
    console.log(`FAILED: ${text}`);
    process.exitCode = 1;
}

// --reader PATH --shop PATH --work DIR
export function options() {
    const o = {};
    const argv = process.argv.slice(2);
    for (let i = 0; i + 1 < argv.length; i += 2) o[argv[i].replace(/^--/, "")] = argv[i + 1];
    for (const key of ["reader", "shop", "work"]) if (!o[key]) throw new Error(`--${key} is missing`);
    return o;
}

// Runs a program; its standard output, or an error naming what went wrong.
export function run(program, args, { env, to, status = 0 } = {}) {
    const r = spawnSync(program, args, { env: { ...process.env, ...env }, maxBuffer: 1 << 30 });
    if (r.error) throw r.error;
    if (r.status !== status)
        throw new Error(`${path.basename(program)} ${args.join(" ")}: exit status ${r.status}\n${r.stderr}`);
    if (to) writeFileSync(to, r.stdout);
    return r.stdout.toString();
}

// The shop's logs, written afresh into work/logs.
export function shopLogs(o) {
    const logs = path.join(o.work, "logs");
    rmSync(logs, { recursive: true, force: true });
    mkdirSync(logs, { recursive: true });
    run(o.shop, [logs]);
    return logs;
}

// playwright-core from this folder's node_modules, and chromium; a skip
// where either is missing.
export async function launch() {
    const chromium = process.env.JOTWELL_CHROMIUM || "/usr/bin/chromium";
    if (!existsSync(chromium)) skip(`no ${chromium} (Debian's chromium; tools/install-deps.sh installs it)`);
    let playwright;
    try {
        playwright = createRequire(import.meta.url)("playwright-core");
    } catch (e) {
        skip(`no playwright-core in tests/browser/node_modules (tools/install-deps.sh installs it): ${e.message.split("\n")[0]}`);
    }
    const profile = mkdtempSync(path.join(tmpdir(), "jotwell-chromium-"));
    let browser;
    try {
        // A persistent context is how playwright takes a fresh --user-data-dir.
        browser = await playwright.chromium.launchPersistentContext(profile, {
            executablePath: chromium,
            headless: true,
            viewport: { width: 1400, height: 900 },
            args: [
                "--no-sandbox",
                "--disable-gpu",
                "--disable-background-networking",
                "--disable-component-update",
                "--disable-sync",
                "--no-first-run",
                // speedscope draws with WebGL: the software renderer.
                "--use-angle=swiftshader",
                "--enable-unsafe-swiftshader",
            ],
        });
    } catch (e) {
        rmSync(profile, { recursive: true, force: true });
        skip(`chromium does not start here: ${e.message.split("\n")[0]}`);
    }
    return {
        browser,
        async close() {
            await browser.close();
            rmSync(profile, { recursive: true, force: true });
        },
    };
}

// A page that records what it says on its console, the errors it throws
// and every request it makes (seen.requests); requests to origin are answered by serve
// (a path to { body, type }, or null for 404), every other is refused.
export async function watchedPage(browser, { origin, serve, viewport } = {}) {
    const page = await browser.newPage();
    if (viewport) await page.setViewportSize(viewport);
    const seen = { console: [], errors: [], requests: [], refused: [] };
    page.on("console", (m) => seen.console.push({ type: m.type(), text: m.text() }));
    page.on("pageerror", (e) => seen.errors.push(e.message));
    page.on("request", (r) => seen.requests.push(r.url()));
    await page.route("**/*", async (route) => {
        const url = route.request().url();
        if (origin && serve && url.startsWith(origin)) {
            const found = serve(decodeURIComponent(new URL(url).pathname));
            if (found) return route.fulfill({ status: 200, contentType: found.type, body: found.body });
            return route.fulfill({ status: 404, body: "" });
        }
        // A page opened from its file: what it loads is in seen.requests.
        if (url.startsWith("file:")) return route.continue();
        seen.refused.push(url);
        return route.abort();
    });
    return { page, seen };
}

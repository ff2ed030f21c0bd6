// By hand, not a test: how long headless chromium takes to open a page
// jotwell-log wrote, from its file. Usage: node open_time.mjs PAGE.html
// [TIMES]. Prints the page's size and, per opening, the time to the load
// event and to the first contentful paint (the navigation's own figures)
// and the wall-clock time of page.goto until then.
import { statSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { launch } from "./browser.mjs";

const file = path.resolve(process.argv[2]);
const times = Number(process.argv[3] || 5);
console.log(`${file}: ${(statSync(file).size / 1024).toFixed(0)} kB`);
const { browser, close } = await launch();
try {
    for (let i = 0; i < times; ++i) {
        const page = await browser.newPage();
        const start = performance.now();
        await page.goto(pathToFileURL(file).href, { waitUntil: "load" });
        const wall = performance.now() - start;
        const t = await page.evaluate(() => {
            const nav = performance.getEntriesByType("navigation")[0];
            const paint = performance.getEntriesByName("first-contentful-paint")[0];
            return { load: nav.loadEventEnd, paint: paint ? paint.startTime : NaN };
        });
        console.log(
            `load event ${t.load.toFixed(0)} ms, first contentful paint ${t.paint.toFixed(0)} ms, goto ${wall.toFixed(0)} ms`,
        );
        await page.close();
    }
} finally {
    await close();
}

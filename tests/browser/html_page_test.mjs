// jotwell-log --format html on a shop run (four worker threads whose
// workflows overlap, a packer thread per order, two devices, rotation,
// errors and an assertion), opened from its file in headless chromium:
// the page of the whole run and that of one root (--root-id: the filters
// apply to the page). From the DOM: no console message, no request beyond
// the file itself, no dialog; each step's histogram holds as many times
// as --summary counts; the waterfalls are the 20 slowest roots, each row
// inside the row above it and of a scope whose Open the records show,
// with that service, for that root (on any thread), and hovering it shows
// its name and id, service and times; every error and assertion is on the
// page as text (one carries markup and a script). And a table of hostile
// names, ids, a service and messages, shown as text. Leaves page.png in
// the work folder, and pictures of its parts beside it.
import { writeFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import path from "node:path";
import { fail, launch, options, run, shopLogs, watchedPage } from "./browser.mjs";

const o = options();
const logs = shopLogs(o);
// What the records say, with the filters of the page: the records as JSON
// Lines, --summary's scopes (name and count), the roots (a
// thread's outermost scope, not a call's work for another) by elapsed
// time, the earlier first among equals, per root id the scopes whose
// records carry it, as "service name", and the errors and assertions.
function expected(filters) {
    const lines = run(o.reader, ["--format", "jsonl", ...filters, "--dir", logs])
        .trim()
        .split("\n")
        .map((l) => JSON.parse(l));
    const summary = new Map();
    // --summary counts a name per kind and service; the page, per name.
    for (const l of run(o.reader, ["--summary", "--format", "jsonl", ...filters, "--dir", logs]).trim().split("\n")) {
        const row = JSON.parse(l);
        if (row.summary === "scope") summary.set(row.scope, (summary.get(row.scope) || 0) + row.count);
    }
    const roots = [];
    const scopes = new Map();
    const opened = new Map(); // span id: the Open's place in the records
    for (const r of lines) {
        if (r.scope === "open") opened.set(r.span_id, r.seq);
        if (r.scope === "close" && r.parent_span_id === 0 && r.message.startsWith(`${r.root}#${r.root_id}:`))
            roots.push({ id: `${r.root}#${r.root_id}`, elapsed: r.elapsed_s, open: opened.get(r.span_id) });
        if (r.scope === "open" && r.root_id) {
            if (!scopes.has(r.root_id)) scopes.set(r.root_id, new Set());
            scopes.get(r.root_id).add(`${r.service} ${r.message.split("\n")[0].split("#")[0]}`);
        }
    }
    roots.sort((a, b) => b.elapsed - a.elapsed || a.open - b.open);
    const errors = lines.filter((r) => r.severity === "error" || r.severity === "assertion");
    return { summary, roots, scopes, errors };
}
// Writes the page with filters, loads it and checks it against want; the
// page, still open.
async function checkPage(name, filters, want) {
    const { page, seen } = await watchedPage(browser, { viewport: { width: 1200, height: 900 } });
    const dialogs = [];
    page.on("dialog", async (d) => {
        dialogs.push(d.message());
        await d.dismiss();
    });
    const page_file = path.join(o.work, `${name}.html`);
    run(o.reader, ["--format", "html", ...filters, "--dir", logs], { to: page_file });
    const url = pathToFileURL(page_file).href;
    await page.goto(url);
    await page.waitForSelector("#errors");
    if (seen.console.length) fail(`${name}: the console: ${seen.console.map((m) => `${m.type}: ${m.text}`).join("; ")}`);
    if (seen.errors.length) fail(`${name}: errors on the page: ${seen.errors.join("; ")}`);
    if (dialogs.length) fail(`${name}: dialogs: ${dialogs.join("; ")}`);
    const requests = seen.requests.filter((r) => r !== url);
    if (requests.length) fail(`${name}: requests beyond the page: ${requests.join(", ")}`);

    const dom = await page.evaluate(() => ({
        markup: document.querySelectorAll("script, b, iframe, img, link, object").length,
        histograms: [...document.querySelectorAll("svg.histogram")].map((svg) => ({
            step: svg.dataset.step,
            samples: Number(svg.dataset.samples),
            bins: [...svg.querySelectorAll("rect.bin")].reduce((n, r) => n + Number(r.dataset.count), 0),
        })),
        slow: [...document.querySelectorAll("section.root.slow")].map((s) => ({
            root: s.dataset.root,
            rows: [...s.querySelectorAll("g.row")].map((g) => ({
                depth: Number(g.dataset.depth),
                from: Number(g.dataset.from),
                to: Number(g.dataset.to),
                service: g.dataset.service,
                name: g.dataset.name,
                id: g.dataset.id,
                tip: g.querySelector("title").textContent.split("\n"),
            })),
        })),
        errors: [...document.querySelectorAll("#error-list td.message")].map((td) => td.textContent),
        marks: document.querySelectorAll("section.root path.mark.error").length,
    }));
    if (dom.markup) fail(`${name}: ${dom.markup} elements of markup from the records`);

    const drawn = new Map(dom.histograms.map((h) => [h.step, h]));
    for (const [step, count] of want.summary) {
        const h = drawn.get(step);
        if (!h) fail(`${name}: no histogram for ${step}`);
        else if (h.samples !== count || h.bins !== count)
            fail(`${name}: ${step}: --summary counts ${count}, the histogram ${h.samples} with ${h.bins} in its bins`);
    }
    if (drawn.size !== want.summary.size) fail(`${name}: ${drawn.size} histograms for ${want.summary.size} scope names`);

    const slowest = want.roots.slice(0, 20).map((r) => r.id);
    const got = dom.slow.map((s) => s.root);
    if (JSON.stringify(got) !== JSON.stringify(slowest))
        fail(`${name}: the slowest roots are ${got.join(" ")}, not ${slowest.join(" ")}`);
    for (const { root, rows } of dom.slow) {
        const expected = want.scopes.get(root.split("#")[1]);
        const seenScopes = new Set(rows.map((r) => `${r.service} ${r.name}`));
        for (const s of seenScopes) if (!expected.has(s)) fail(`${root}: a row of ${s}, which no Open of it shows`);
        for (const s of expected) if (!seenScopes.has(s)) fail(`${root}: no row of ${s}`);
        rows.forEach((row, i) => {
            const title = row.name + (row.id ? `#${row.id}` : "");
            if (row.tip[0] !== title || row.tip[1] !== row.service || !row.tip[2].startsWith("from +"))
                fail(`${root}: row ${i} (${title}, ${row.service}) shows ${JSON.stringify(row.tip.slice(0, 3))} when hovered`);
            if (i === 0) {
                if (row.depth !== 0) fail(`${root}: its first row is at depth ${row.depth}`);
                return;
            }
            let parent = i - 1;
            while (parent >= 0 && rows[parent].depth >= row.depth) --parent;
            if (parent < 0 || rows[parent].depth !== row.depth - 1)
                fail(`${root}: row ${i} (${row.name}) at depth ${row.depth} has no row above it a level up`);
            else if (row.from < rows[parent].from || row.to > rows[parent].to)
                fail(`${root}: ${row.name} [${row.from}, ${row.to}] is not inside ${rows[parent].name} [${rows[parent].from}, ${rows[parent].to}]`);
        });
    }

    for (const e of want.errors)
        if (!dom.errors.includes(e.message)) fail(`${name}: the error "${e.message}" is not on the page as its text`);
    if (dom.errors.length !== want.errors.length) fail(`${name}: ${dom.errors.length} errors listed, the records have ${want.errors.length}`);
    if (dom.marks < want.errors.length) fail(`${name}: ${dom.marks} errors marked in the waterfalls for ${want.errors.length}`);

    return page;
}

const { browser, close } = await launch();
try {
    // The page of the whole run; and of one root (--root-id), whose
    // waterfall is the only one and whose errors are the only ones.
    for (const [name, filters] of [["page", []], ["root", ["--root-id", "A-11"]]]) {
        const want = expected(filters);
        if (!want.errors.some((r) => r.message.includes("</script>"))) fail(`${name}: no error with markup in it`);
        if (filters.length && want.roots.length !== 1) fail(`${name}: ${want.roots.length} roots, not one`);
        const page = await checkPage(name, filters, want);
        if (!filters.length) await screenshots(page);
        await page.close();
    }
    await hostile();
} finally {
    await close();
}
if (!process.exitCode) console.log("ok");

// Names, ids, a service and messages made of what a page must show as
// text and never read as markup, in a log written by hand (the library
// keeps '|' and line ends out of its fields): each hostile text as a
// root's name and id and in an error's message; the log's file name, the
// service, is one too. On the page they are text (bytes that are not
// UTF-8 and control characters as \xHH), the page's elements are its own,
// and nothing runs.
async function hostile() {
    const table = [
        ["<b>bold</b>", "<b>bold</b>"],
        ["a & b &amp; &lt;", "a & b &amp; &lt;"],
        [`"double" 'single'`, `"double" 'single'`],
        ["</script><script>alert(1)</script>", "</script><script>alert(1)</script>"],
        ['x" onmouseover="alert(2)', 'x" onmouseover="alert(2)'],
        ["<svg onload=alert(3)><img src=x onerror=alert(4)>", "<svg onload=alert(3)><img src=x onerror=alert(4)>"],
        ["<!-- c --><![CDATA[ d ]]>", "<!-- c --><![CDATA[ d ]]>"],
        ["caf\xe9 \xc3\x28", "caf\\xe9 \\xc3("],
        ["\x01\x1b]0;title\x07 \x7f", "\\x01\\x1b]0;title\\x07 \\x7f"],
    ];
    const service = `shop<i>&"'`;
    let log = "";
    table.forEach(([raw], i) => {
        const at = (ms) => `2009/06/15 14:03:${String(10 + i).padStart(2, "0")}.${String(ms).padStart(3, "0")}`;
        const fields = (level, severity, scope, text) =>
            `${level}|${severity}| | 4242|${100 + i}|${scope}|||||${raw}|${raw}|||||||||${text}\n`;
        log += at(0) + "|" + fields(">>", " ", "{", `${raw}#${raw}`);
        log += at(1) + "|" + fields(">>", "E", " ", `failed: ${raw}`);
        log += at(9) + "|" + fields(">>", " ", "}", `${raw}#${raw}: 0.00${1 + (i % 9)}`);
    });
    const input = path.join(o.work, `${service}.log`);
    writeFileSync(input, Buffer.from(log, "latin1"));
    const page_file = path.join(o.work, "hostile.html");
    run(o.reader, ["--format", "html", input], { to: page_file });

    const { page, seen } = await watchedPage(browser);
    const dialogs = [];
    page.on("dialog", async (d) => {
        dialogs.push(d.message());
        await d.dismiss();
    });
    await page.goto(pathToFileURL(page_file).href);
    await page.waitForSelector("#errors");
    // Hovering every row and mark, as a reader would.
    for (const target of await page.$$("g.row, path.mark")) await target.hover();
    const dom = await page.evaluate(() => ({
        tags: [...new Set([...document.querySelectorAll("*")].map((e) => e.localName))],
        handlers: [...document.querySelectorAll("*")].flatMap((e) =>
            [...e.attributes].filter((a) => a.name.startsWith("on")).map((a) => `${e.localName} ${a.name}`),
        ),
        roots: [...document.querySelectorAll("section.root.slow")].map((s) => ({
            data: s.dataset.root,
            heading: s.querySelector("h3").textContent,
            tip: s.querySelector("g.row title").textContent.split("\n").slice(0, 2),
        })),
        errors: [...document.querySelectorAll("#error-list tr.error-line")].map((tr) =>
            [...tr.querySelectorAll("td")].map((td) => td.textContent),
        ),
        services: [...document.querySelectorAll("#inputs td:first-child")].map((td) => td.textContent),
    }));
    await page.close();
    const own = ["html", "head", "meta", "title", "style", "body", "header", "h1", "h2", "h3", "section", "p",
        "table", "tbody", "tr", "th", "td", "span", "svg", "rect", "line", "text", "g", "path", "details", "summary",
        "pre"];
    const foreign = dom.tags.filter((t) => !own.includes(t));
    if (foreign.length) fail(`hostile: elements of the records' texts: ${foreign.join(" ")}`);
    if (dom.handlers.length) fail(`hostile: event handlers: ${dom.handlers.join(", ")}`);
    if (dialogs.length) fail(`hostile: dialogs: ${dialogs.join("; ")}`);
    if (seen.console.length) fail(`hostile: the console: ${seen.console.map((m) => m.text).join("; ")}`);
    if (seen.errors.length) fail(`hostile: errors on the page: ${seen.errors.join("; ")}`);
    if (JSON.stringify(dom.services) !== JSON.stringify([service])) fail(`hostile: the services are ${dom.services}`);
    for (const [raw, shown] of table) {
        const root = `${shown}#${shown}`;
        const drawn = dom.roots.find((r) => r.data === root);
        if (!drawn) fail(`hostile: no waterfall of ${JSON.stringify(root)} among ${JSON.stringify(dom.roots.map((r) => r.data))}`);
        else if (!drawn.heading.startsWith(`${root} \u2014`) || drawn.tip[0] !== root || drawn.tip[1] !== service)
            fail(`hostile: ${JSON.stringify(raw)} drawn as ${JSON.stringify(drawn)}`);
        const error = dom.errors.find((e) => e[6] === `failed: ${shown}`);
        if (!error) fail(`hostile: the error of ${JSON.stringify(raw)} is not shown as ${JSON.stringify(`failed: ${shown}`)}`);
        else if (error[1] !== service || error[4] !== root) fail(`hostile: the error of ${JSON.stringify(raw)}: ${JSON.stringify(error)}`);
    }
}

// The page whole, its parts, and a root with an error: its waterfall and
// the records around the error.
async function screenshots(page) {
    await page.screenshot({ path: path.join(o.work, "page.png"), fullPage: true });
    await page.screenshot({ path: path.join(o.work, "page-steps.png"), clip: { x: 0, y: 0, width: 1200, height: 560 } });
    await page.locator("section.root.slow").first().screenshot({ path: path.join(o.work, "page-waterfall.png") });
    const part = await page.evaluate(() => {
        const root = document.querySelector("section.root.with-errors");
        const a = root.getBoundingClientRect();
        const b = root.nextElementSibling.getBoundingClientRect();
        return { y: a.top + window.scrollY, height: b.bottom - a.top + 8 };
    });
    await page.screenshot({ path: path.join(o.work, "page-error.png"), clip: { x: 0, width: 1200, ...part }, fullPage: true });
}

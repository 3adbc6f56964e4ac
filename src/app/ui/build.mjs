// Builds the page: type-checks, bundles the script, copies the index page and the stylesheet, and
// writes the licence list of the bundled packages, all into dist/.
//   node build.mjs                 the page
//   node build.mjs --tests DIR     type-checks the page and its tests, bundles the tests into DIR
//                                  and runs them
import { spawnSync } from "node:child_process";
import {
    copyFileSync,
    existsSync,
    mkdirSync,
    readdirSync,
    readFileSync,
    rmSync,
    writeFileSync,
} from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, "dist");
const testSources = resolve(here, "../../../tests/app/ui");

function run(command, args) {
    const result = spawnSync(command, args, { cwd: here, stdio: "inherit" });
    if (result.status !== 0) process.exit(result.status ?? 1);
}

function typeCheck(project) {
    run(process.execPath, [
        join(here, "node_modules/typescript/bin/tsc"),
        "--noEmit",
        "-p",
        project,
    ]);
}

function licenceFileOf(folder) {
    const name = readdirSync(folder).find((f) => /^(licen[cs]e|copying)(\.|$)/i.test(f));
    return name ? join(folder, name) : null;
}

function repositoryOf(pkg) {
    const repo = typeof pkg.repository === "string" ? pkg.repository : pkg.repository?.url;
    return repo ? repo.replace(/^git\+/, "").replace(/\.git$/, "") : "";
}

// One entry per package that has a file in the bundle, the page's own package among them.
function licenceList(metafile) {
    const folders = new Set([here]);
    for (const input of Object.keys(metafile.inputs)) {
        const match = /^(.*node_modules\/(?:@[^/]+\/)?[^/]+)\//.exec(input);
        if (match) folders.add(resolve(here, match[1]));
    }
    const entries = [...folders].map((folder) => {
        const pkg = JSON.parse(readFileSync(join(folder, "package.json"), "utf8"));
        const licenceFile = licenceFileOf(folder);
        const lines = [`licenses: ${pkg.license ?? "UNKNOWN"}`];
        const repository = repositoryOf(pkg);
        if (repository) lines.push(`repository: ${repository}`);
        lines.push(`path: ${relative(here, folder) || "."}`);
        if (licenceFile) lines.push(`licenseFile: ${relative(here, licenceFile)}`);
        return { title: `${pkg.name}@${pkg.version}`, lines };
    });
    entries.sort((a, b) => a.title.localeCompare(b.title));
    const out = [];
    entries.forEach((entry, i) => {
        const last = i === entries.length - 1;
        out.push(`${last ? "└─" : "├─"} ${entry.title}`);
        entry.lines.forEach((line, j) => {
            out.push(
                `${last ? "   " : "│  "}${j === entry.lines.length - 1 ? "└─" : "├─"} ${line}`,
            );
        });
    });
    return out.join("\n") + "\n";
}

async function buildPage() {
    typeCheck("tsconfig.json");
    mkdirSync(dist, { recursive: true });
    const result = await esbuild.build({
        entryPoints: [join(here, "src/main.ts")],
        outfile: join(dist, "main.js"),
        bundle: true,
        format: "esm",
        target: "es2022",
        minify: false,
        legalComments: "none",
        metafile: true,
        logLevel: "warning",
    });
    copyFileSync(join(here, "src/index.html"), join(dist, "index.html"));
    copyFileSync(join(here, "src/styles.css"), join(dist, "styles.css"));
    writeFileSync(join(dist, "THIRD-PARTY-LICENSES-JS.txt"), licenceList(result.metafile));
}

async function buildAndRunTests(out) {
    typeCheck("tsconfig.test.json");
    rmSync(out, { recursive: true, force: true });
    const tests = readdirSync(testSources).filter((f) => f.endsWith("_test.ts"));
    await esbuild.build({
        entryPoints: tests.map((f) => join(testSources, f)),
        outdir: out,
        outExtension: { ".js": ".mjs" },
        bundle: true,
        platform: "node",
        format: "esm",
        target: "node18",
        logLevel: "warning",
    });
    const files = tests.map((f) => join(out, f.replace(/\.ts$/, ".mjs")));
    const result = spawnSync(process.execPath, ["--test", ...files], { stdio: "inherit" });
    process.exit(result.status ?? 1);
}

const testsAt = process.argv.indexOf("--tests");
if (!existsSync(join(here, "node_modules"))) {
    console.error("build: node_modules is missing; run npm ci in " + here);
    process.exit(1);
}
const esbuild = await import("esbuild");
if (testsAt >= 0) await buildAndRunTests(resolve(process.argv[testsAt + 1] ?? "build-tests"));
else await buildPage();

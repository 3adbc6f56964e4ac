// Start-up of the page in the window: the store drawn once per animation frame into #app.
import { render } from "lit-html";
import { createApi, type CommandApi } from "./api.js";
import { keyPressOf } from "./dom_keys.js";
import { Page, type TextStorage } from "./page.js";
import { initialPageState, type PageState } from "./page_state.js";
import { schemeTransport } from "./scheme_transport.js";
import { Store } from "./store.js";
import { setTransport, transport, type Transport } from "./transport.js";
import { SCREENS, renderPage } from "./view.js";
import { installFilesFlows } from "./files_flows.js";
import { drawFiles, drawLoading } from "./files_view.js";
import { installReleaseFlows } from "./release_flows.js";
import { drawRelease } from "./release_view.js";
import { installReviewScreens } from "./review_page.js";
import { installRecordScreens } from "./record_page.js";

/** Work that follows each drawing (canvases, polls); the screens that need it add theirs. */
export const afterRender: Array<(state: Readonly<PageState>, page: Page) => void> = [];

// Reaching localStorage itself can throw where storage is disabled.
const storage: TextStorage = {
    getItem: (key) => window.localStorage.getItem(key),
    setItem: (key, value) => window.localStorage.setItem(key, value),
};

let apiFor: Transport | null = null;
let api: CommandApi | null = null;
function currentApi(): CommandApi {
    if (api === null || apiFor !== transport()) {
        apiFor = transport();
        api = createApi(apiFor);
    }
    return api;
}

const TEXT_FIELD_TYPES = new Set([
    "",
    "text",
    "search",
    "url",
    "password",
    "email",
    "number",
    "tel",
]);
const autofocused = new WeakSet<Element>();

function focusNewAutofocus(root: HTMLElement): void {
    for (const element of root.querySelectorAll<HTMLElement>("[autofocus]")) {
        if (autofocused.has(element)) continue;
        autofocused.add(element);
        element.focus();
        const isTextField =
            element instanceof HTMLTextAreaElement ||
            (element instanceof HTMLInputElement && TEXT_FIELD_TYPES.has(element.type));
        if (isTextField) (element as HTMLInputElement).select();
        return;
    }
}

function scrollCursorIntoView(root: HTMLElement): void {
    root.querySelector("div.tracks-box table .cursor")?.scrollIntoView({ block: "nearest" });
}

function startPage(): void {
    const root = document.getElementById("app");
    if (root === null) return;
    setTransport(schemeTransport());
    const store = new Store<PageState>(initialPageState(), (callback) =>
        requestAnimationFrame(() => callback()),
    );
    const page = new Page({ store, api: currentApi, storage, now: Date.now });
    installFilesFlows(page);
    installReleaseFlows(page);
    SCREENS.files = drawFiles;
    SCREENS.loading = drawLoading;
    SCREENS.release = drawRelease;
    afterRender.push(installReviewScreens(page, root));
    afterRender.push(installRecordScreens(page, root));
    store.listen((state) => {
        render(renderPage(state, page.handlers), root);
        focusNewAutofocus(root);
        scrollCursorIntoView(root);
        for (const hook of afterRender) hook(state, page);
    });
    store.drawNow();
    window.addEventListener("keydown", (event) => {
        if (page.onKey(keyPressOf(event)).preventDefault) event.preventDefault();
    });
    void page.start();
}

startPage();

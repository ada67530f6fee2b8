/*
 * Serves one fixed HTML page whose script fetches /quarnex/api/summary and /quarnex/api/recent
 * together every 3 seconds. From them it redraws the cards, a bar chart of tokens saved, and
 * tables by model, by stage and of recent requests. The page's own `token` query parameter is
 * resent as a Bearer Authorization header, which check_access accepts. A non-OK answer or a failed
 * fetch only turns the status line red with the reason, and the last drawn data stays. Values
 * enter through textContent or setAttribute, never as markup. For a 24-hour span in 10-minute
 * buckets, the chart has 144 slots, each (760-50-10)/144 ≈ 4.86 px wide.
 */
#include "dashboard_page.h"

namespace quarnex_proxy {
namespace {

// The page names no URL but its own origin's paths and the SVG namespace (an
// identifier, never fetched); the tests hold it to that.
constexpr std::string_view PAGE = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quarnex proxy</title>
<link rel="icon" href="data:,">
<style>
body { font: 14px system-ui, sans-serif; margin: 1.5em; color: #222; background: #f7f7f5; }
h1 { font-size: 1.3em; margin: 0 0 .2em; }
h2 { font-size: 1.05em; margin: 1.6em 0 .5em; }
#status { color: #777; margin: 0 0 1em; }
#status.bad { color: #b00; }
.cards { display: flex; flex-wrap: wrap; gap: .8em; }
.card { background: #fff; border: 1px solid #ddd; border-radius: 4px; padding: .6em 1em; min-width: 9em; }
.card b { display: block; font-size: 1.4em; font-variant-numeric: tabular-nums; }
.card span { color: #666; }
.row { display: flex; flex-wrap: wrap; gap: 2em; }
table { border-collapse: collapse; background: #fff; border: 1px solid #ddd; }
th, td { padding: .3em .8em; border-bottom: 1px solid #eee; text-align: right; font-variant-numeric: tabular-nums; }
th { background: #f0f0ec; font-weight: 600; }
.text { text-align: left; }
svg { background: #fff; border: 1px solid #ddd; border-radius: 4px; }
svg rect { fill: #3a7d5c; }
svg text { font-size: 11px; fill: #666; }
</style>
</head>
<body>
<h1>Quarnex proxy</h1>
<p id="status">loading</p>
<div class="cards">
  <div class="card"><b id="today-requests">-</b><span>requests today</span></div>
  <div class="card"><b id="week-requests">-</b><span>requests, last 7 days</span></div>
  <div class="card"><b id="all-requests">-</b><span>requests, all kept</span></div>
  <div class="card"><b id="all-saved">-</b><span>tokens saved</span></div>
  <div class="card"><b id="all-share">-</b><span>share of input saved</span></div>
  <div class="card"><b id="all-usd">-</b><span>estimated at list prices</span></div>
</div>
<h2>Tokens saved over the last 24 hours (10-minute bars)</h2>
<svg id="chart" width="760" height="170" role="img" aria-label="tokens saved over time"></svg>
<div class="row">
  <div><h2>By model</h2><table id="models"></table></div>
  <div><h2>By stage</h2><table id="stages"></table></div>
</div>
<h2>Recent requests</h2>
<table id="recent"></table>
<script>
"use strict";
const POLL_MS = 3000;
const SVG_NS = "http://www.w3.org/2000/svg";
const token = new URLSearchParams(location.search).get("token");
const request = { cache: "no-store", headers: token ? { Authorization: "Bearer " + token } : {} };

function text(id, value) { document.getElementById(id).textContent = String(value); }

function cell(tag, value, cls) {
  const c = document.createElement(tag);
  c.textContent = String(value);
  if (cls) c.className = cls;
  return c;
}

function fill(id, head, textColumns, rows) {
  const t = document.getElementById(id);
  const kind = i => textColumns.includes(i) ? "text" : "";
  const top = document.createElement("tr");
  head.forEach((h, i) => top.appendChild(cell("th", h, kind(i))));
  const lines = [top];
  for (const r of rows) {
    const tr = document.createElement("tr");
    r.forEach((v, i) => tr.appendChild(cell("td", v, kind(i))));
    lines.push(tr);
  }
  if (rows.length === 0) {
    const tr = document.createElement("tr");
    const td = cell("td", "none yet");
    td.colSpan = head.length;
    tr.appendChild(td);
    lines.push(tr);
  }
  t.replaceChildren(...lines);
}

function svg(tag, attrs, content) {
  const e = document.createElementNS(SVG_NS, tag);
  for (const k in attrs) e.setAttribute(k, String(attrs[k]));
  if (content !== undefined) e.textContent = String(content);
  return e;
}

function chart(series) {
  const box = document.getElementById("chart");
  const w = 760, h = 170, left = 50, bottom = 20, top = 10;
  const slots = Math.max(1, Math.round((series.until_ms - series.since_ms) / series.bucket_ms));
  const peak = Math.max(1, ...series.points.map(p => p[1]));
  const bar = (w - left - 10) / slots;
  const parts = [
    svg("text", { x: 4, y: top + 10 }, peak),
    svg("text", { x: 4, y: h - bottom }, 0),
    svg("text", { x: left, y: h - 4 }, "24 h ago"),
    svg("text", { x: w - 40, y: h - 4 }, "now"),
  ];
  for (const [at, saved] of series.points) {
    const slot = Math.floor((at - series.since_ms) / series.bucket_ms);
    if (slot < 0 || slot >= slots || saved <= 0) continue;
    const bh = Math.max(1, (h - bottom - top) * saved / peak);
    const r = svg("rect", { x: left + slot * bar, y: h - bottom - bh, width: Math.max(1, bar - 1), height: bh });
    r.appendChild(svg("title", {}, saved + " tokens saved"));
    parts.push(r);
  }
  box.replaceChildren(...parts);
}

function clock(ms) { return new Date(ms).toLocaleTimeString("en-GB"); }

function render(summary, recent) {
  const s = summary.summary;
  text("today-requests", s.today.requests);
  text("week-requests", s.last_7_days.requests);
  text("all-requests", s.all.requests);
  text("all-saved", s.all.tokens_saved);
  text("all-share", (100 * s.all.share_saved).toFixed(1) + "%");
  text("all-usd", "$" + s.all.usd_saved.toFixed(4));
  chart(summary.over_time);
  fill("models", ["model", "requests", "tokens saved"], [0],
       s.top_models.map(m => [m.name || "(unknown)", m.requests, m.tokens_saved]));
  fill("stages", ["stage", "requests", "tokens saved"], [0],
       s.top_stages.map(m => [m.name, m.requests, m.tokens_saved]));
  fill("recent", ["time", "route", "model", "status", "tokens before", "after", "saved", "stages", "compress ms", "total ms"],
       [0, 1, 2, 7],
       recent.rows.map(r => [clock(r.at_ms), r.route, r.model || "-", r.status, r.tokens_before, r.tokens_after,
                             Math.max(0, r.tokens_before - r.tokens_after),
                             r.stages.map(x => x.name + " " + x.saved).join(", ") || "-",
                             r.compress_ms.toFixed(1), r.latency_ms.toFixed(1)]));
}

async function poll() {
  const status = document.getElementById("status");
  try {
    const answers = await Promise.all(["/quarnex/api/summary", "/quarnex/api/recent"].map(u => fetch(u, request)));
    const bad = answers.find(a => !a.ok);
    if (bad) throw new Error("HTTP " + bad.status);
    const [summary, recent] = await Promise.all(answers.map(a => a.json()));
    render(summary, recent);
    status.className = "";
    status.textContent = "updated " + clock(Date.now()) + ", every " + POLL_MS / 1000 + " s";
    document.body.dataset.loaded = "1";
  } catch (e) {
    status.className = "bad";
    status.textContent = "cannot reach the proxy's data (" + e.message + ")";
  }
}

poll();
setInterval(poll, POLL_MS);
</script>
</body>
</html>
)html";

}  // namespace

// Returns a view of the static constant, which stays valid for the whole run of the program.
std::string_view dashboard_page() { return PAGE; }

}  // namespace quarnex_proxy

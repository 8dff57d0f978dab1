// The waveform page of logic-decode. It reads the data blocks the program wrote into the
// page (base64: the channels' toggles, the records, their values and frames), draws the
// channels and one lane of records a slot on a canvas at the resolution of its pixels, and
// lists the records in a table that keeps only the rows in sight in the document. Texts
// from the capture reach the document only as textContent and canvas text.
"use strict";

const LABEL_WIDTH = 140;
const AXIS_HEIGHT = 28;
const CHANNEL_HEIGHT = 30;
const SLOT_HEIGHT = 36;
const TRACK_HEIGHT = 24;
const ROW_HEIGHT = 20;
// Browsers cap an element's height; a longer table scrolls a spacer of this height instead.
const MAX_SPACER_HEIGHT = 8000000;
// Records are drawn one by one while there are at most this many a pixel of the lane's width,
// else as one mark a pixel column.
const BOXES_PER_PIXEL = 0.34;
// The closest zoom: this many pixels a sample.
const MAX_PIXELS_PER_SAMPLE = 64;

const TYPE_COLOURS = {
  DATA: "#3b7dd8",
  ADDRESS_WRITE: "#8e5bd0",
  ADDRESS_READ: "#b05bd0",
  START: "#2e9e5b",
  REPEATED_START: "#2e9e5b",
  STOP: "#2e9e5b",
  ACK: "#8a94a6",
  NACK: "#e08a1e",
  RESET_PRESENCE: "#15918a",
  RESET_NO_PRESENCE: "#e08a1e",
  CAN_IDENTIFIER: "#8e5bd0",
  CAN_EXTENDED_IDENTIFIER: "#8e5bd0",
  CAN_REMOTE_REQUEST: "#b05bd0",
  CAN_DLC: "#2a9fc0",
  CAN_CRC: "#8a94a6",
  CAN_ACK: "#8a94a6",
  CAN_NO_ACK: "#e08a1e",
  CAN_FD_FRAME: "#6b7483",
};
const ERROR_COLOUR = "#d93025";
const OTHER_COLOUR = "#6b7483";
const FRAME_COLOUR = "rgba(29, 36, 48, 0.55)";
const WAVE_COLOUR = "#1f6f43";

// --- reading the data blocks ---

function readBlock(id) {
  const text = document.getElementById(id).textContent.trim();
  if (typeof Uint8Array.fromBase64 === "function") {
    return Uint8Array.fromBase64(text);
  }
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) {
    bytes[i] = binary.charCodeAt(i);
  }
  return bytes;
}

function makeReader(bytes) {
  return { bytes: bytes, position: 0 };
}

// `count` varints (seven bits a byte, low first); `summed`: each is the difference to the one
// before.
function readVarints(reader, count, summed) {
  const values = new Uint32Array(count);
  const bytes = reader.bytes;
  let position = reader.position;
  let total = 0;
  for (let i = 0; i < count; i++) {
    let value = 0;
    let scale = 1;
    let byte;
    do {
      byte = bytes[position++];
      value += (byte & 0x7f) * scale;
      scale *= 128;
    } while (byte & 0x80);
    total = summed ? total + value : value;
    values[i] = total;
  }
  reader.position = position;
  return values;
}

function readBytes(reader, count) {
  const values = reader.bytes.subarray(reader.position, reader.position + count);
  reader.position += count;
  return values;
}

function isErrorType(name) {
  return name.endsWith("_ERROR") || name === "INCOMPLETE_WORD";
}

function typeColour(name) {
  return isErrorType(name) ? ERROR_COLOUR : TYPE_COLOURS[name] || OTHER_COLOUR;
}

// A slot's records, one track for each line they were read from (SPI's MOSI and MISO, UART's
// RX and TX lie side by side): each a list of record numbers in start order, with what
// drawing needs to answer for a pixel column at once, the latest end so far and the errors so
// far.
function indexSlot(slot, records, typeNames) {
  const byChannel = new Map();
  for (let i = 0; i < records.count; i++) {
    if (records.slot[i] === slot.slot) {
      const channel = records.channel[i];
      if (!byChannel.has(channel)) {
        byChannel.set(channel, []);
      }
      byChannel.get(channel).push(i);
    }
  }
  slot.recordCount = 0;
  slot.tracks = [];
  for (const [channel, indices] of byChannel) {
    const count = indices.length;
    const track = {
      channel: channel,
      indices: Uint32Array.from(indices),
      starts: new Uint32Array(count),
      latestEnd: new Float64Array(count),
      errorsBefore: new Uint32Array(count + 1),
    };
    let latest = -1;
    for (let k = 0; k < count; k++) {
      const i = track.indices[k];
      latest = Math.max(latest, records.start[i] + Math.max(records.length[i], 1));
      track.starts[k] = records.start[i];
      track.latestEnd[k] = latest;
      track.errorsBefore[k + 1] = track.errorsBefore[k] + (isErrorType(typeNames[records.type[i]]) ? 1 : 0);
    }
    slot.tracks.push(track);
    slot.recordCount += count;
  }
}

function loadData() {
  const meta = JSON.parse(new TextDecoder().decode(readBlock("data-meta")));
  const typeNames = new Array(256).fill("");
  for (const [type, name] of Object.entries(meta.types)) {
    typeNames[Number(type)] = name;
  }
  for (let type = 0; type < 256; type++) {
    typeNames[type] = typeNames[type] || String(type);
  }
  const toggles = makeReader(readBlock("data-toggles"));
  const channels = new Map();
  for (const channel of meta.channels) {
    channel.edges = readVarints(toggles, channel.toggles, true);
    channels.set(channel.number, channel);
  }
  const reader = makeReader(readBlock("data-records"));
  const count = meta.records;
  const records = { count: count };
  records.start = readVarints(reader, count, true);
  records.length = readVarints(reader, count, false);
  records.type = readBytes(reader, count);
  records.slot = readBytes(reader, count);
  records.channel = readBytes(reader, count);
  records.value = readVarints(reader, count, false);
  records.frame = readVarints(reader, count, false);
  const values = new TextDecoder().decode(readBlock("data-values")).split("\0");
  const frames = makeReader(readBlock("data-frames"));
  for (const slot of meta.slots) {
    slot.frameStarts = new Uint32Array(slot.frames);
    slot.frameEnds = new Uint32Array(slot.frames);
    for (let f = 0; f < slot.frames; f++) {
      const span = readVarints(frames, 2, false);
      slot.frameStarts[f] = span[0];
      slot.frameEnds[f] = span[0] + span[1];
    }
    indexSlot(slot, records, typeNames);
  }
  return { meta: meta, typeNames: typeNames, channels: channels, records: records, values: values };
}

// --- numbers and times ---

// The first position in the sorted `list` (from `from`) whose value is not below `value`.
function lowerBound(list, value, from) {
  let low = from || 0;
  let high = list.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (list[middle] < value) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

const TIME_UNITS = [
  { name: "s", scale: 1 },
  { name: "ms", scale: 1e3 },
  { name: "\u00b5s", scale: 1e6 },
  { name: "ns", scale: 1e9 },
];

// The unit in which `seconds` reads as a number of at least 1.
function unitFor(seconds) {
  for (const unit of TIME_UNITS) {
    if (Math.abs(seconds) * unit.scale >= 1) {
      return unit;
    }
  }
  return TIME_UNITS[TIME_UNITS.length - 1];
}

// A time with `resolution` seconds of precision, in the unit that fits it.
function formatSeconds(seconds, resolution) {
  const unit = seconds === 0 ? unitFor(resolution) : unitFor(seconds);
  const step = resolution * unit.scale;
  const decimals = Math.min(9, Math.max(0, Math.ceil(-Math.log10(step) - 1e-9)));
  return (seconds * unit.scale).toFixed(decimals) + " " + unit.name;
}

function sampleText(page, sample, resolutionSamples) {
  const rate = page.data.meta.sampleRate;
  if (rate === 0) {
    return "sample " + Math.round(sample);
  }
  return formatSeconds(sample / rate, Math.max(resolutionSamples, 1) / rate);
}

// A time in `unit`, with `resolution` seconds of precision.
function formatIn(seconds, resolution, unit) {
  const decimals = Math.min(9, Math.max(0, Math.ceil(-Math.log10(resolution * unit.scale) - 1e-9)));
  return (seconds * unit.scale).toFixed(decimals);
}

// The view's start and end in the unit that fits its end, and its span in its own.
function rangeText(page) {
  const rate = page.data.meta.sampleRate;
  const start = page.view.start;
  const end = page.view.end;
  if (rate === 0) {
    return "samples " + Math.round(start) + " \u2013 " + Math.round(end) + " (" + Math.round(end - start) + " shown)";
  }
  const resolution = Math.max(samplesPerPixel(page), 1) / rate;
  const ends = unitFor(end / rate);
  const span = unitFor((end - start) / rate);
  return formatIn(start / rate, resolution, ends) + " \u2013 " + formatIn(end / rate, resolution, ends) + " " +
    ends.name + " (" + formatIn((end - start) / rate, resolution, span) + " " + span.name + " shown)";
}

// 1, 2 or 5 times a power of ten, at least `raw`.
function niceStep(raw) {
  const power = 10 ** Math.floor(Math.log10(raw));
  const mantissa = raw / power;
  return (mantissa <= 1 ? 1 : mantissa <= 2 ? 2 : mantissa <= 5 ? 5 : 10) * power;
}

// --- the view ---

function plotWidth(page) {
  return Math.max(page.width - LABEL_WIDTH, 1);
}

function samplesPerPixel(page) {
  return (page.view.end - page.view.start) / plotWidth(page);
}

function xOf(page, sample) {
  return LABEL_WIDTH + (sample - page.view.start) / samplesPerPixel(page);
}

function sampleAt(page, x) {
  return page.view.start + (x - LABEL_WIDTH) * samplesPerPixel(page);
}

function setView(page, start, span) {
  const total = Math.max(page.data.meta.sampleCount, 1);
  const width = plotWidth(page);
  span = Math.min(Math.max(span, width / MAX_PIXELS_PER_SAMPLE), total);
  start = Math.min(Math.max(start, 0), total - span);
  page.view.start = start;
  page.view.end = start + span;
  requestDraw(page);
}

function zoomAround(page, anchor, factor) {
  const span = page.view.end - page.view.start;
  const newSpan = span * factor;
  setView(page, anchor - (anchor - page.view.start) * (newSpan / span), newSpan);
}

function showWhole(page) {
  setView(page, 0, Math.max(page.data.meta.sampleCount, 1));
}

// Centres the view on record `i`, wide enough to show it whole.
function showRecord(page, i) {
  const records = page.data.records;
  const start = records.start[i];
  const length = Math.max(records.length[i], 1);
  let span = page.view.end - page.view.start;
  if (length * 1.5 > span) {
    span = length * 3;
  }
  setView(page, start + length / 2 - span / 2, span);
}

// --- drawing ---

function layOut(page) {
  const lanes = [];
  let y = AXIS_HEIGHT;
  for (const slot of page.data.meta.slots) {
    for (const number of slot.channels) {
      const channel = page.data.channels.get(number);
      if (channel) {
        lanes.push({ kind: "channel", channel: channel, y: y, height: CHANNEL_HEIGHT });
        y += CHANNEL_HEIGHT;
      }
    }
    const height = Math.max(SLOT_HEIGHT, 12 + slot.tracks.length * TRACK_HEIGHT);
    lanes.push({ kind: "slot", slot: slot, y: y, height: height });
    y += height;
  }
  page.lanes = lanes;
  page.canvas.dataset.lanes = JSON.stringify(lanes.map(function (lane) {
    return { kind: lane.kind, y: lane.y, height: lane.height };
  }));
  const holder = document.getElementById("lanes");
  const canvas = page.canvas;
  page.width = holder.clientWidth;
  page.height = Math.max(y + 8, holder.clientHeight);
  page.ratio = window.devicePixelRatio || 1;
  canvas.style.height = page.height + "px";
  canvas.width = Math.round(page.width * page.ratio);
  canvas.height = Math.round(page.height * page.ratio);
}

function requestDraw(page) {
  if (!page.drawPending) {
    page.drawPending = true;
    requestAnimationFrame(function () {
      page.drawPending = false;
      draw(page);
    });
  }
}

function drawAxis(page, context) {
  const rate = page.data.meta.sampleRate;
  const perSecond = rate === 0 ? 1 : rate;
  const spp = samplesPerPixel(page);
  const step = niceStep((spp * 110) / perSecond);
  const first = Math.ceil(page.view.start / perSecond / step);
  context.fillStyle = "#fff";
  context.fillRect(0, 0, page.width, AXIS_HEIGHT);
  context.strokeStyle = "#c5cad3";
  context.fillStyle = "#1d2430";
  context.font = "11px system-ui, sans-serif";
  context.textBaseline = "top";
  context.beginPath();
  for (let k = first; k * step * perSecond <= page.view.end; k++) {
    const sample = k * step * perSecond;
    const x = Math.round(xOf(page, sample)) + 0.5;
    context.moveTo(x, AXIS_HEIGHT - 8);
    context.lineTo(x, page.height);
    const label = rate === 0 ? String(Math.round(sample)) : formatSeconds(k * step, step);
    context.fillText(label, x + 3, 4);
  }
  context.globalAlpha = 0.35;
  context.stroke();
  context.globalAlpha = 1;
}

function drawLabel(page, context, lane, text, note) {
  context.fillStyle = "#fff";
  context.fillRect(0, lane.y, LABEL_WIDTH, lane.height);
  context.fillStyle = "#1d2430";
  context.font = (lane.kind === "slot" ? "600 " : "") + "12px system-ui, sans-serif";
  context.textBaseline = "middle";
  context.fillText(text, 8, lane.y + lane.height / 2 - (note ? 6 : 0), LABEL_WIDTH - 14);
  if (note) {
    context.font = "10px system-ui, sans-serif";
    context.fillStyle = "#6b7483";
    context.fillText(note, 8, lane.y + lane.height / 2 + 8, LABEL_WIDTH - 14);
  }
}

// A channel's level across the view, one pixel column at a time: a column with toggles is a
// full-height stroke, one without a line at its level.
function drawChannel(page, context, lane) {
  const channel = lane.channel;
  const edges = channel.edges;
  const width = plotWidth(page);
  const spp = samplesPerPixel(page);
  const high = lane.y + 6;
  const low = lane.y + lane.height - 6;
  context.fillStyle = WAVE_COLOUR;
  let index = lowerBound(edges, page.view.start);
  let runStart = 0;
  let runLevel = channel.initial ^ (index & 1);
  for (let column = 0; column < width; column++) {
    const end = page.view.start + (column + 1) * spp;
    const next = lowerBound(edges, end, index);
    if (next > index) {
      const x = LABEL_WIDTH + runStart;
      context.fillRect(x, runLevel ? high : low - 1, column - runStart, 1.5);
      context.fillRect(LABEL_WIDTH + column, high, 1, low - high);
      runStart = column + 1;
      runLevel = channel.initial ^ (next & 1);
      index = next;
    }
  }
  context.fillRect(LABEL_WIDTH + runStart, runLevel ? high : low - 1, width - runStart, 1.5);
}

function drawFrames(page, context, lane) {
  const slot = lane.slot;
  const first = Math.max(lowerBound(slot.frameStarts, page.view.start) - 1, 0);
  const last = lowerBound(slot.frameStarts, page.view.end);
  if (last - first > plotWidth(page) / 6) {
    return; // too many to tell apart at this zoom
  }
  context.strokeStyle = FRAME_COLOUR;
  context.lineWidth = 1;
  for (let f = first; f < last; f++) {
    if (slot.frameEnds[f] + 1 < page.view.start) {
      continue;
    }
    const x1 = Math.max(xOf(page, slot.frameStarts[f]), LABEL_WIDTH - 2);
    const x2 = Math.min(xOf(page, slot.frameEnds[f] + 1), page.width + 2);
    context.strokeRect(Math.round(x1) - 1.5, lane.y + 2.5, Math.max(Math.round(x2 - x1) + 2, 2), lane.height - 5);
  }
}

function drawBox(page, context, top, height, i) {
  const data = page.data;
  const records = data.records;
  const start = records.start[i];
  const x1 = Math.max(xOf(page, start), LABEL_WIDTH);
  const x2 = Math.min(xOf(page, start + Math.max(records.length[i], 1)), page.width);
  // Boxes wider than a few pixels keep a pixel of the lane between them and the next.
  const width = Math.max(x2 - x1 > 3 ? x2 - x1 - 1 : x2 - x1, 1);
  context.fillStyle = typeColour(data.typeNames[records.type[i]]);
  context.fillRect(x1, top, width, height);
  if (i === page.selected) {
    context.strokeStyle = "#1d2430";
    context.lineWidth = 2;
    context.strokeRect(x1 - 1, top - 1, width + 2, height + 2);
  }
  if (width > 12) {
    const text = data.values[records.value[i]];
    const fits = Math.floor((width - 6) / 7);
    context.fillStyle = "#fff";
    context.fillText(text.length <= fits ? text : text.slice(0, Math.max(fits - 1, 1)) + "\u2026", x1 + 3, top + height / 2);
  }
}

// Where a slot lane's track lies: its top and height.
function trackBox(lane, t) {
  const count = lane.slot.tracks.length;
  const height = Math.min((lane.height - 12) / Math.max(count, 1), TRACK_HEIGHT) - 4;
  const used = count * (height + 4) - 4;
  return { top: lane.y + (lane.height - used) / 2 + t * (height + 4), height: height };
}

// One track of records: boxes with their values while they are few enough to tell apart,
// else a mark a pixel column (red when an error starts in it).
function drawTrack(page, context, track, top, height) {
  const records = page.data.records;
  const width = plotWidth(page);
  let first = lowerBound(track.starts, page.view.start);
  const last = lowerBound(track.starts, page.view.end);
  if (last - first <= width * BOXES_PER_PIXEL) {
    // Records that begin before the view and reach into it come first.
    let back = first;
    while (back > 0 && track.latestEnd[back - 1] > page.view.start && first - back < 4096) {
      back--;
    }
    for (let k = back; k < last; k++) {
      const i = track.indices[k];
      if (records.start[i] + Math.max(records.length[i], 1) > page.view.start) {
        drawBox(page, context, top, height, i);
      }
    }
    return;
  }
  const spp = samplesPerPixel(page);
  for (let column = 0; column < width; column++) {
    const end = page.view.start + (column + 1) * spp;
    const next = lowerBound(track.starts, end, first);
    if (next > first) {
      const errors = track.errorsBefore[next] - track.errorsBefore[first];
      context.fillStyle = errors > 0 ? ERROR_COLOUR : typeColour(page.data.typeNames[records.type[track.indices[first]]]);
      context.fillRect(LABEL_WIDTH + column, top, 1, height);
    } else if (first > 0 && track.latestEnd[first - 1] > end - spp) {
      context.fillStyle = "#b9c7de";
      context.fillRect(LABEL_WIDTH + column, top + 3, 1, height - 6);
    }
    first = next;
  }
}

// A slot's lane: its frames outlined, and a track of records for each line it reads.
function drawSlot(page, context, lane) {
  drawFrames(page, context, lane);
  context.font = "11px ui-monospace, monospace";
  context.textBaseline = "middle";
  lane.slot.tracks.forEach(function (track, t) {
    const box = trackBox(lane, t);
    drawTrack(page, context, track, box.top, box.height);
  });
}

function draw(page) {
  const began = performance.now();
  const context = page.canvas.getContext("2d");
  context.setTransform(page.ratio, 0, 0, page.ratio, 0, 0);
  context.fillStyle = "#f6f7f9";
  context.fillRect(0, 0, page.width, page.height);
  for (const lane of page.lanes) {
    context.fillStyle = lane.kind === "slot" ? "#fff" : "#fbfcfd";
    context.fillRect(LABEL_WIDTH, lane.y, plotWidth(page), lane.height);
    context.save();
    context.beginPath();
    context.rect(LABEL_WIDTH, lane.y, plotWidth(page), lane.height);
    context.clip();
    if (lane.kind === "channel") {
      drawChannel(page, context, lane);
    } else {
      drawSlot(page, context, lane);
    }
    context.restore();
    if (lane.kind === "channel") {
      const name = lane.channel.name;
      const coarse = lane.channel.cell > 1 && lane.channel.cell > samplesPerPixel(page);
      drawLabel(page, context, lane, name || "#" + lane.channel.number, (name ? "#" + lane.channel.number : "") + (coarse ? " (coarse here)" : ""));
    } else {
      drawLabel(page, context, lane, lane.slot.slot + " " + lane.slot.interpreter, lane.slot.recordCount.toLocaleString("en") + " records");
    }
    context.fillStyle = "#e3e6eb";
    context.fillRect(0, lane.y + lane.height - 1, page.width, 1);
  }
  drawAxis(page, context);
  document.getElementById("range").textContent = rangeText(page);
  page.canvas.dataset.viewStart = String(page.view.start);
  page.canvas.dataset.viewEnd = String(page.view.end);
  page.canvas.dataset.drawMs = (performance.now() - began).toFixed(1);
}

// --- the records table ---

function tableGeometry(page) {
  const body = page.table.body;
  const count = page.data.records.count;
  const visible = Math.ceil(body.clientHeight / ROW_HEIGHT) + 1;
  const full = count * ROW_HEIGHT;
  const spacer = Math.min(full, MAX_SPACER_HEIGHT);
  return { count: count, visible: visible, scaled: full > spacer, spacer: spacer, room: Math.max(spacer - body.clientHeight, 1), lastFirst: Math.max(count - visible + 1, 0) };
}

function firstVisibleRow(page) {
  const geometry = tableGeometry(page);
  const top = page.table.body.scrollTop;
  if (!geometry.scaled) {
    return Math.floor(top / ROW_HEIGHT);
  }
  return Math.round((top / geometry.room) * geometry.lastFirst);
}

function renderRows(page) {
  const data = page.data;
  const records = data.records;
  const table = page.table;
  const geometry = tableGeometry(page);
  const first = firstVisibleRow(page);
  while (table.rows.length < geometry.visible + 1) {
    const row = document.createElement("div");
    row.className = "row";
    for (let c = 0; c < 6; c++) {
      row.appendChild(document.createElement("span"));
    }
    table.holder.appendChild(row);
    table.rows.push(row);
  }
  table.holder.style.top = (geometry.scaled ? table.body.scrollTop : first * ROW_HEIGHT) + "px";
  for (let r = 0; r < table.rows.length; r++) {
    const row = table.rows[r];
    const i = first + r;
    if (i >= records.count) {
      row.style.display = "none";
      continue;
    }
    row.style.display = "";
    row.dataset.index = String(i);
    const slot = data.meta.slots[records.slot[i] - 1];
    const type = data.typeNames[records.type[i]];
    const cells = row.children;
    cells[0].textContent = String(i);
    cells[1].textContent = sampleText(page, records.start[i], 1);
    cells[2].textContent = records.slot[i] + " " + (slot ? slot.interpreter : "");
    cells[3].textContent = type;
    cells[4].textContent = data.values[records.value[i]];
    cells[5].textContent = String(records.frame[i]);
    row.classList.toggle("error", isErrorType(type));
    row.classList.toggle("selected", i === page.selected);
  }
}

function scrollToRow(page, i) {
  const geometry = tableGeometry(page);
  const body = page.table.body;
  if (geometry.scaled) {
    body.scrollTop = (Math.min(i, geometry.lastFirst) / Math.max(geometry.lastFirst, 1)) * geometry.room;
  } else {
    body.scrollTop = Math.max(i * ROW_HEIGHT - body.clientHeight / 2, 0);
  }
  renderRows(page);
}

function select(page, i, moveView) {
  page.selected = i;
  if (moveView) {
    showRecord(page, i);
  } else {
    scrollToRow(page, i);
  }
  renderRows(page);
  requestDraw(page);
}

// The record under a point of a slot lane, or -1.
function recordAt(page, x, y) {
  const lane = page.lanes.find(function (l) {
    return l.kind === "slot" && y >= l.y && y < l.y + l.height;
  });
  if (!lane || x < LABEL_WIDTH) {
    return -1;
  }
  const records = page.data.records;
  const sample = sampleAt(page, x);
  const slack = samplesPerPixel(page) * 2;
  for (let t = 0; t < lane.slot.tracks.length; t++) {
    const box = trackBox(lane, t);
    if (y < box.top - 2 || y > box.top + box.height + 2) {
      continue;
    }
    const track = lane.slot.tracks[t];
    let k = lowerBound(track.starts, sample + slack) - 1;
    for (let steps = 0; k >= 0 && steps < 64; k--, steps++) {
      const i = track.indices[k];
      if (records.start[i] - slack <= sample && sample < records.start[i] + Math.max(records.length[i], 1) + slack) {
        return i;
      }
    }
  }
  return -1;
}

// --- events ---

function listen(page) {
  const canvas = page.canvas;
  canvas.addEventListener("wheel", function (event) {
    event.preventDefault();
    const pixels = event.deltaMode === 1 ? event.deltaY * 16 : event.deltaY;
    zoomAround(page, sampleAt(page, event.offsetX), Math.exp(pixels * 0.0015));
  }, { passive: false });
  canvas.addEventListener("mousedown", function (event) {
    if (event.button !== 0) {
      return;
    }
    page.drag = { x: event.clientX, start: page.view.start, moved: false };
    canvas.classList.add("dragging");
  });
  window.addEventListener("mousemove", function (event) {
    const drag = page.drag;
    if (!drag) {
      return;
    }
    const dx = event.clientX - drag.x;
    drag.moved = drag.moved || Math.abs(dx) > 3;
    if (drag.moved) {
      setView(page, drag.start - dx * samplesPerPixel(page), page.view.end - page.view.start);
    }
  });
  window.addEventListener("mouseup", function (event) {
    const drag = page.drag;
    if (!drag) {
      return;
    }
    page.drag = null;
    canvas.classList.remove("dragging");
    if (!drag.moved) {
      const box = canvas.getBoundingClientRect();
      const i = recordAt(page, event.clientX - box.left, event.clientY - box.top);
      if (i >= 0) {
        select(page, i, false);
      }
    }
  });
  canvas.addEventListener("dblclick", function () {
    showWhole(page);
  });
  document.getElementById("fit").addEventListener("click", function () {
    showWhole(page);
  });
  page.table.body.addEventListener("scroll", function () {
    renderRows(page);
  });
  page.table.holder.addEventListener("click", function (event) {
    const row = event.target.closest(".row");
    if (row && row.dataset.index) {
      select(page, Number(row.dataset.index), true);
    }
  });
  window.addEventListener("resize", function () {
    const span = page.view.end - page.view.start;
    layOut(page);
    setView(page, page.view.start, span);
    renderRows(page);
  });
}

function start() {
  const data = loadData();
  const page = {
    data: data,
    canvas: document.getElementById("view"),
    view: { start: 0, end: Math.max(data.meta.sampleCount, 1) },
    lanes: [],
    width: 0,
    height: 0,
    ratio: 1,
    drawPending: false,
    drag: null,
    selected: -1,
    table: {
      body: document.getElementById("table-body"),
      holder: document.getElementById("table-rows"),
      rows: [],
    },
  };
  document.title = data.meta.title + " \u2013 logic-decode";
  document.getElementById("title").textContent = data.meta.title;
  document.getElementById("table-spacer").style.height = tableGeometry(page).spacer + "px";
  layOut(page);
  draw(page);
  renderRows(page);
  listen(page);
  document.body.dataset.firstDrawMs = String(Math.round(performance.now()));
}

start();

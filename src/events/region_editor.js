// The report page's region editor: the regions of each level's map over its
// path, seen from above and from the side, to move, resize, rename, add and
// delete, checked by the rules the program hands over, and saved as the
// region file -u and -k read. Data comes from the page's JSON block and is
// only ever put in the page as text.
(function () {
  'use strict';
  var holder = document.getElementById('kel-data');
  if (!holder) return;
  var data = JSON.parse(holder.textContent);
  var rules = data.rules;
  // The name space of the page's own pictures: no address is written here.
  var SVG = document.querySelector('svg').namespaceURI;
  var colours = ['#4a90d9', '#d9822b', '#2ca02c', '#9467bd', '#8c564b', '#e377c2', '#17becf', '#bcbd22'];
  var F = {};
  rules.fields.forEach(function (name, k) { F[name] = k; });

  function html(tag, attrs, parent, text) {
    var e = document.createElement(tag);
    for (var a in attrs) e.setAttribute(a, attrs[a]);
    if (text !== undefined) e.textContent = text;
    if (parent) parent.appendChild(e);
    return e;
  }
  function svg(tag, attrs, parent, text) {
    var e = document.createElementNS(SVG, tag);
    for (var a in attrs) e.setAttribute(a, attrs[a]);
    if (text !== undefined) e.textContent = text;
    if (parent) parent.appendChild(e);
    return e;
  }
  function clock(t) {
    var ms = Math.round(t * 1000), neg = ms < 0 ? '-' : '';
    ms = Math.abs(ms);
    var m = Math.floor(ms / 60000), s = Math.floor(ms / 1000) % 60;
    return neg + m + ':' + (s < 10 ? '0' : '') + s + '.' + String(ms % 1000 + 1000).slice(1);
  }
  function short(v) { return String(Math.round(v * 10) / 10); }

  // The reader's checks: a label is one word; a value an optional sign and
  // digits within the limits.
  function isValue(text) {
    if (!/^[+-]?[0-9]+$/.test(text)) return false;
    var v = BigInt(text);
    return v >= BigInt(rules.least) && v <= BigInt(rules.most);
  }
  function labelProblem(label) {
    if (label.length === 0) return 'the label is empty';
    for (var k = 0; k < label.length; ++k)
      if (rules.spaces.indexOf(label[k]) >= 0) return 'the label must be one word (no spaces)';
    return '';
  }
  function problems(r) {
    var out = [];
    var lp = labelProblem(r.label);
    if (lp) out.push(lp);
    r.text.forEach(function (t, k) {
      if (!/^[+-]?[0-9]+$/.test(t)) out.push(rules.fields[k] + ' is not an integer');
      else if (!isValue(t)) out.push(rules.fields[k] + ' is beyond ' + rules.least + ' to ' + rules.most);
    });
    return out;
  }
  function warnings(r) {
    var out = [];
    ['x', 'y', 'z'].forEach(function (a) {
      var lo = value(r, a + 'min'), hi = value(r, a + 'max');
      if (lo !== null && hi !== null && lo > hi) out.push(a + 'min is above ' + a + 'max: the box holds nothing');
    });
    return out;
  }
  function value(r, name) {
    var t = r.text[F[name]];
    return isValue(t) ? Number(t) : null;
  }
  function whole(r) { return problems(r).length === 0; }

  // The whole regions' values as numbers, in file order (null for a region
  // with errors, which the reader would not take).
  function numbers(regions) {
    return regions.map(function (r) { return whole(r) ? r.text.map(Number) : null; });
  }
  // Where the camera stands and looks, as -u and -a work it out: the first
  // region that holds the entity, bounds included, floats as the demo has.
  function regionOf(boxes, p) {
    for (var i = 0; i < boxes.length; ++i) {
      var b = boxes[i];
      if (b && p[0] <= b[F.xmax] && p[0] >= b[F.xmin] && p[1] <= b[F.ymax] && p[1] >= b[F.ymin] &&
          p[2] <= b[F.zmax] && p[2] >= b[F.zmin])
        return i;
    }
    return -1;
  }
  function aim(c, t) {
    var f = Math.fround;
    var dx = t[0] - c[0], dy = t[1] - c[1], dz = t[2] - c[2];
    var a1 = (t[1] === c[1] && t[0] === c[0]) ? 0 : f(Math.atan2(dy, dx));
    var hip = f(Math.hypot(dy, dx));
    var a2 = (t[2] === c[2] && hip === 0) ? 0 : f(Math.atan2(dz, hip));
    return [-f(a2 * 360 / (2 * Math.PI)), f(a1 * 360 / (2 * Math.PI))];
  }

  // A lane under the page's timeline: which region holds the filmed entity,
  // level by level, on the demo's playing clock.
  var lane = null;
  function timelineLane() {
    if (lane) return lane;
    var figure = document.querySelector('figure.timeline .scroll');
    if (!figure) return null;
    var tl = data.timeline;
    lane = svg('svg', {'class': 'ed-lane', 'viewBox': '0 0 ' + tl.width + ' 26', 'role': 'img',
                       'aria-label': 'region holding the filmed entity'}, figure);
    svg('rect', {'x': '0', 'y': '0', 'width': String(tl.left), 'height': '26', 'fill': '#f6f6f6'}, lane);
    svg('text', {'x': '4', 'y': '17', 'font-size': '12', 'font-family': 'sans-serif', 'fill': '#333'}, lane, 'camera');
    lane.X = function (t) {
      return tl.left + (tl.span > 0 ? Math.min(Math.max(t / tl.span, 0), 1) * tl.plot : 0);
    };
    return lane;
  }

  function Editor(level) {
    var host = document.getElementById('editor-' + level.section);
    if (!host) return;
    host.hidden = false;
    var points = [];
    for (var k = 0; k + 3 < level.path.length; k += 4) {
      var q = level.path.slice(k, k + 4);
      if (q.every(function (v) { return typeof v === 'number'; }))
        points.push([q[0], Math.fround(q[1]), Math.fround(q[2]), Math.fround(q[3])]);
    }
    if (points.length === 0) return;
    var regions = level.regions.map(function (r) {
      return {label: r.label, text: r.values.map(String)};
    });
    var now = 0;  // the scrubber's point

    html('h3', {}, host, 'Camera regions');
    var note = html('p', {'class': 'legend'}, host,
      (level.regionFile ? 'From ' + level.regionFile + '. ' : 'No region file was read for this map. ') +
      'Drag a box to move it, its corner square to resize it, its dot to move its camera; ' +
      'edit the numbers below for exact values. Save writes ' + level.file + ' for -k and -u.');
    note.setAttribute('data-file', level.file);
    var bar = html('div', {'class': 'ed-bar'}, host);
    var add = html('button', {'type': 'button', 'class': 'ed-add'}, bar, 'Add region');
    var save = html('button', {'type': 'button', 'class': 'ed-save'}, bar, 'Save region file');
    var status = html('span', {'class': 'ed-status', 'role': 'status'}, bar);

    // The views: one game unit as long across as up, as in the picture.
    var W = 1000;
    var spreadX = range(points.map(function (p) { return p[1]; })), spreadY = range(points.map(function (p) { return p[2]; }));
    var sideAxis = spreadX.hi - spreadX.lo >= spreadY.hi - spreadY.lo ? 0 : 1;
    var views = [
      {name: 'top', title: 'top view (x to the right, y up)', h: 0, v: 1, hf: ['xmin', 'xmax'], vf: ['ymin', 'ymax'],
       ch: 'camx', cv: 'camy', maxH: 560},
      {name: 'side', title: 'side view (' + (sideAxis === 0 ? 'x' : 'y') + ' to the right, z up)', h: sideAxis, v: 2,
       hf: sideAxis === 0 ? ['xmin', 'xmax'] : ['ymin', 'ymax'], vf: ['zmin', 'zmax'],
       ch: sideAxis === 0 ? 'camx' : 'camy', cv: 'camz', maxH: 220}];
    views.forEach(function (v) {
      html('div', {'class': 'legend'}, host, v.title);
      v.svg = svg('svg', {'class': 'ed-view ed-' + v.name}, host);
      v.frame = svg('rect', {'fill': '#fafafa', 'stroke': '#bbb'}, v.svg);
      v.path = svg('polyline', {'fill': 'none', 'stroke': '#555', 'stroke-width': '1.5', 'pointer-events': 'none'}, v.svg);
      v.layer = svg('g', {}, v.svg);
      v.look = svg('line', {'class': 'ed-look', 'stroke': '#111111', 'stroke-width': '2', 'pointer-events': 'none'}, v.svg);
      v.entity = svg('circle', {'class': 'ed-entity', 'r': '6', 'fill': '#111111', 'stroke': 'white', 'pointer-events': 'none'}, v.svg);
      v.camera = svg('circle', {'class': 'ed-camera', 'r': '6', 'fill': 'none', 'stroke': '#111111', 'stroke-width': '2.5', 'pointer-events': 'none'}, v.svg);
    });
    html('p', {'class': 'legend'}, host,
      'Boxes: the regions, numbered in file order (the first that holds the entity films it). ' +
      'Dots in a box\'s colour: its camera point, joined to the middle of the box by dashes. ' +
      'Black: the entity at the scrubber\'s time (dot), the camera filming it (ring) and the line along which the camera looks.');
    html('div', {'class': 'legend'}, host, 'region holding the entity along the level\'s clock');
    var strip = svg('svg', {'class': 'ed-strip', 'viewBox': '0 0 ' + W + ' 34'}, host);
    var runs = svg('g', {}, strip);
    var cursor = svg('line', {'y1': '0', 'y2': '34', 'stroke': '#111111', 'stroke-width': '2'}, strip);
    var scrub = html('input', {'type': 'range', 'class': 'ed-scrub', 'min': '0', 'max': String(points.length - 1),
                               'value': '0', 'aria-label': 'time in the level'}, host);
    var readout = html('p', {'class': 'ed-readout'}, host);
    var main = timelineLane(), mainRuns = main ? svg('g', {'data-section': String(level.section)}, main) : null;
    var table = html('table', {'class': 'ed-table'}, html('div', {'class': 'scroll'}, host));

    function range(vals) {
      var lo = Infinity, hi = -Infinity;
      vals.forEach(function (v) { if (v < lo) lo = v; if (v > hi) hi = v; });
      return {lo: lo, hi: hi};
    }
    function pad(r) {
      var p = Math.max(32, (r.hi - r.lo) * 0.05);
      r.lo -= p; r.hi += p;
      if (r.hi - r.lo < 128) { var m = (r.lo + r.hi) / 2; r.lo = m - 64; r.hi = m + 64; }
      return r;
    }
    // Fits the views to the path and the whole regions; kept while dragging.
    function layout() {
      var ax = [[], [], []];
      points.forEach(function (p) { ax[0].push(p[1]); ax[1].push(p[2]); ax[2].push(p[3]); });
      regions.forEach(function (r) {
        if (!whole(r)) return;
        ['x', 'y', 'z'].forEach(function (a, k) {
          ax[k].push(value(r, a + 'min'), value(r, a + 'max'), value(r, 'cam' + a));
        });
      });
      var rs = ax.map(function (v) { return pad(range(v)); });
      var top = views[0], side = views[1];
      top.hr = rs[0]; top.vr = rs[1];
      top.scale = Math.min((W - 20) / (rs[0].hi - rs[0].lo), top.maxH / (rs[1].hi - rs[1].lo));
      side.hr = rs[sideAxis]; side.vr = rs[2];
      side.scale = Math.min(top.scale, (W - 20) / (side.hr.hi - side.hr.lo), side.maxH / (rs[2].hi - rs[2].lo));
      views.forEach(function (v) {
        v.w = (v.hr.hi - v.hr.lo) * v.scale;
        v.ht = (v.vr.hi - v.vr.lo) * v.scale;
        v.left = (W - v.w) / 2;
        v.svg.setAttribute('viewBox', '0 0 ' + W + ' ' + short(v.ht + 2));
        v.frame.setAttribute('x', short(v.left)); v.frame.setAttribute('y', '1');
        v.frame.setAttribute('width', short(v.w)); v.frame.setAttribute('height', short(v.ht));
        v.X = function (g) { return v.left + (g - v.hr.lo) * v.scale; };
        v.Y = function (g) { return 1 + (v.vr.hi - g) * v.scale; };
        v.path.setAttribute('points', points.map(function (p) {
          return short(v.X(p[1 + v.h])) + ',' + short(v.Y(p[1 + v.v]));
        }).join(' '));
      });
    }

    // Boxes first, then every grip and camera over them, so that a box never
    // hides another region's handles.
    function drawRegions() {
      views.forEach(function (v) {
        while (v.layer.firstChild) v.layer.removeChild(v.layer.firstChild);
        var boxes = svg('g', {}, v.layer), handles = svg('g', {}, v.layer);
        regions.forEach(function (r, i) {
          var need = v.hf.concat(v.vf, [v.ch, v.cv]);
          if (need.some(function (n) { return value(r, n) === null; })) return;
          var h0 = value(r, v.hf[0]), h1 = value(r, v.hf[1]), v0 = value(r, v.vf[0]), v1 = value(r, v.vf[1]);
          var c = colours[i % colours.length], ok = whole(r);
          var x0 = v.X(Math.min(h0, h1)), x1 = v.X(Math.max(h0, h1)), y0 = v.Y(Math.max(v0, v1)), y1 = v.Y(Math.min(v0, v1));
          svg('rect', {'class': 'ed-box', 'data-i': String(i), 'x': short(x0), 'y': short(y0), 'width': short(Math.max(x1 - x0, 1)),
                       'height': short(Math.max(y1 - y0, 1)), 'fill': c, 'fill-opacity': '0.15', 'stroke': ok ? c : '#d00',
                       'stroke-width': ok ? '1.5' : '3'}, boxes);
          var cx = v.X(value(r, v.ch)), cy = v.Y(value(r, v.cv));
          svg('line', {'x1': short(cx), 'y1': short(cy), 'x2': short((x0 + x1) / 2), 'y2': short((y0 + y1) / 2), 'stroke': c,
                       'stroke-dasharray': '4 3', 'pointer-events': 'none'}, handles);
          svg('text', {'x': short(x0 + 3), 'y': short(y0 + 14), 'font-size': '13', 'fill': ok ? '#222' : '#d00',
                       'pointer-events': 'none'}, handles, (i + 1) + '. ' + r.label + (ok ? '' : ' (errors)'));
          svg('rect', {'class': 'ed-grip', 'data-i': String(i), 'x': short(v.X(h1) - 6), 'y': short(v.Y(v0) - 6), 'width': '12',
                       'height': '12', 'fill': 'white', 'stroke': c, 'stroke-width': '2'}, handles);
          svg('circle', {'class': 'ed-cam', 'data-i': String(i), 'cx': short(cx), 'cy': short(cy), 'r': '7', 'fill': c,
                         'stroke': 'white'}, handles);
        });
      });
    }

    function drawStrip(boxes) {
      while (runs.firstChild) runs.removeChild(runs.firstChild);
      while (mainRuns && mainRuns.firstChild) mainRuns.removeChild(mainRuns.firstChild);
      var t0 = points[0][0], t1 = points[points.length - 1][0], span = Math.max(t1 - t0, 1e-9);
      var X = function (t) { return (t - t0) / span * W; };
      var start = 0, which = regionOf(boxes, points[0].slice(1));
      for (var k = 1; k <= points.length; ++k) {
        var w = k < points.length ? regionOf(boxes, points[k].slice(1)) : -2;
        if (w === which) continue;
        var x0 = X(points[start][0]), x1 = X(points[Math.min(k, points.length - 1)][0]);
        var fill = which < 0 ? '#cccccc' : colours[which % colours.length];
        var title = clock(points[start][0]) + ' to ' + clock(points[Math.min(k, points.length - 1)][0]) + ': ' +
            (which < 0 ? 'no region (the camera stands on the entity)' : 'region ' + (which + 1) + ' ' + regions[which].label);
        var r = svg('rect', {'class': 'ed-run', 'data-region': String(which), 'x': short(x0), 'y': '4',
                             'width': short(Math.max(x1 - x0, 1)), 'height': '26', 'fill': fill}, runs);
        svg('title', {}, r, title);
        if (mainRuns) {
          var m0 = main.X(points[start][0]), m1 = main.X(points[Math.min(k, points.length - 1)][0]);
          var mr = svg('rect', {'x': short(m0), 'y': '5', 'width': short(Math.max(m1 - m0, 0.5)), 'height': '16',
                                'fill': fill}, mainRuns);
          svg('title', {}, mr, 'level ' + level.section + ', ' + title);
        }
        start = k; which = w;
      }
      var x = X(points[now][0]);
      cursor.setAttribute('x1', short(x)); cursor.setAttribute('x2', short(x));
    }

    function drawNow(boxes) {
      var p = points[now], e = p.slice(1), i = regionOf(boxes || numbers(regions), e);
      var cam = i < 0 ? e : [value(regions[i], 'camx'), value(regions[i], 'camy'), value(regions[i], 'camz')];
      views.forEach(function (v) {
        v.entity.setAttribute('cx', short(v.X(e[v.h]))); v.entity.setAttribute('cy', short(v.Y(e[v.v])));
        v.camera.setAttribute('cx', short(v.X(cam[v.h]))); v.camera.setAttribute('cy', short(v.Y(cam[v.v])));
        v.look.setAttribute('x1', short(v.X(cam[v.h]))); v.look.setAttribute('y1', short(v.Y(cam[v.v])));
        v.look.setAttribute('x2', short(v.X(e[v.h]))); v.look.setAttribute('y2', short(v.Y(e[v.v])));
      });
      var a = aim(cam, e);
      readout.textContent = clock(p[0]) + ': entity ' + level.entity + ' at (' + e.join(', ') + '), ' +
        (i < 0 ? 'in no region: the camera stands on it' : 'in region ' + (i + 1) + ' ' + regions[i].label) +
        '; camera at (' + cam.join(', ') + ') looking pitch ' + short(a[0]) + ', yaw ' + short(a[1]);
      readout.setAttribute('data-region', String(i));
      var x = (p[0] - points[0][0]) / Math.max(points[points.length - 1][0] - points[0][0], 1e-9) * W;
      cursor.setAttribute('x1', short(x)); cursor.setAttribute('x2', short(x));
    }

    function checkAll() {
      var bad = 0;
      regions.forEach(function (r, i) {
        var row = table.querySelector('tr[data-i="' + i + '"]');
        if (!row) return;
        var p = problems(r), w = warnings(r);
        if (p.length) ++bad;
        row.querySelector('.ed-error').textContent = p.concat(w).join('; ');
        row.className = p.length ? 'ed-bad' : '';
        r.text.forEach(function (t, k) {
          row.querySelector('input[data-f="' + rules.fields[k] + '"]').classList.toggle('ed-wrong', !isValue(t));
        });
        row.querySelector('input[data-f="label"]').classList.toggle('ed-wrong', labelProblem(r.label) !== '');
      });
      var text = regions.length + (regions.length === 1 ? ' region' : ' regions');
      if (regions.length < rules.leastRegions) text += '; -k places no camera from a file with no region';
      if (bad) text += '; ' + bad + ' with errors: fix them to save';
      status.textContent = text;
      status.className = 'ed-status' + (bad || regions.length < rules.leastRegions ? ' ed-bad' : '');
      return bad === 0;
    }

    function redraw() {
      var boxes = numbers(regions);
      drawRegions(); drawStrip(boxes); drawNow(boxes); checkAll();
    }

    function buildTable() {
      while (table.firstChild) table.removeChild(table.firstChild);
      var head = html('tr', {}, table);
      ['#', 'label'].concat(rules.fields, ['', 'errors']).forEach(function (n) { html('th', {}, head, n); });
      regions.forEach(function (r, i) {
        var row = html('tr', {'data-i': String(i)}, table);
        html('td', {}, row, String(i + 1));
        var label = html('input', {'type': 'text', 'data-i': String(i), 'data-f': 'label', 'size': '12',
                                   'aria-label': 'label of region ' + (i + 1)}, html('td', {}, row));
        label.value = r.label;
        label.addEventListener('input', function () { r.label = label.value; redraw(); });
        rules.fields.forEach(function (name, k) {
          var box = html('input', {'type': 'text', 'inputmode': 'numeric', 'data-i': String(i), 'data-f': name, 'size': '7',
                                   'aria-label': name + ' of region ' + (i + 1)}, html('td', {}, row));
          box.value = r.text[k];
          box.addEventListener('input', function () { r.text[k] = box.value.trim(); redraw(); });
          box.addEventListener('change', function () { layout(); redraw(); });
        });
        var del = html('button', {'type': 'button', 'class': 'ed-delete', 'data-i': String(i)}, html('td', {}, row), 'Delete');
        del.addEventListener('click', function () { regions.splice(i, 1); buildTable(); layout(); redraw(); });
        html('td', {'class': 'ed-error'}, row);
      });
    }
    function showValues(i) {
      var r = regions[i];
      rules.fields.forEach(function (name, k) {
        var box = table.querySelector('input[data-i="' + i + '"][data-f="' + name + '"]');
        if (box) box.value = r.text[k];
      });
    }

    // Dragging: whole game units, rounded from the pointer's travel.
    function startDrag(v, ev) {
      var t = ev.target, kind = t.getAttribute('class'), i = Number(t.getAttribute('data-i'));
      if (kind !== 'ed-box' && kind !== 'ed-grip' && kind !== 'ed-cam') return;
      ev.preventDefault();
      var r = regions[i], from = r.text.slice(), x = ev.clientX, y = ev.clientY;
      var perPixel = W / v.svg.getBoundingClientRect().width / v.scale;
      function move(e) {
        var dh = Math.round((e.clientX - x) * perPixel), dv = -Math.round((e.clientY - y) * perPixel);
        var set = function (name, d) { r.text[F[name]] = String(Number(from[F[name]]) + d); };
        r.text = from.slice();
        if (kind === 'ed-box') {
          set(v.hf[0], dh); set(v.hf[1], dh); set(v.vf[0], dv); set(v.vf[1], dv);
        } else if (kind === 'ed-grip') {
          r.text[F[v.hf[1]]] = String(Math.max(Number(from[F[v.hf[0]]]), Number(from[F[v.hf[1]]]) + dh));
          r.text[F[v.vf[0]]] = String(Math.min(Number(from[F[v.vf[1]]]), Number(from[F[v.vf[0]]]) + dv));
        } else {
          set(v.ch, dh); set(v.cv, dv);
        }
        showValues(i);
        redraw();
      }
      function up() {
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', up);
      }
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', up);
    }
    views.forEach(function (v) { v.svg.addEventListener('pointerdown', function (e) { startDrag(v, e); }); });

    scrub.addEventListener('input', function () { now = Number(scrub.value); drawNow(); });
    strip.addEventListener('pointerdown', function (e) {
      var b = strip.getBoundingClientRect(), f = (e.clientX - b.left) / b.width;
      var t = points[0][0] + f * (points[points.length - 1][0] - points[0][0]);
      var k = 0;
      while (k + 1 < points.length && points[k + 1][0] <= t) ++k;
      now = k; scrub.value = String(k); drawNow();
    });
    add.addEventListener('click', function () {
      var p = points[now], c = p.slice(1).map(Math.round);
      regions.push({label: 'region' + (regions.length + 1),
                    text: [c[0] + 128, c[0] - 128, c[1] + 128, c[1] - 128, c[2] + 96, c[2] - 32, c[0] + 128, c[1] + 128, c[2] + 144].map(String)});
      buildTable(); layout(); redraw();
    });
    save.addEventListener('click', function () {
      if (!checkAll()) return;
      var text = level.title + ' ' + regions.length + '\n';
      regions.forEach(function (r) { text += r.label + ' ' + r.text.join(' ') + '\n'; });
      var link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
      link.download = level.file;
      document.body.appendChild(link);
      link.click();
      document.body.removeChild(link);
      status.textContent = 'saved ' + level.file + ': ' + regions.length + (regions.length === 1 ? ' region' : ' regions');
      status.setAttribute('data-saved', text);
    });

    buildTable();
    layout();
    redraw();
  }

  data.levels.forEach(function (level) { Editor(level); });
})();

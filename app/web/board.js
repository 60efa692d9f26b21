// The web page's side of the climb board (docs/board.md), on the page's own origin's /api/:
// the name and the climbs not sent yet live in localStorage ("zundo-board"); a climb is sent
// with fetch, then its run is asked for until the server has replayed it; offline or refused by
// a busy board it waits and is tried again after 2, 4, 8 ... up to 300 s, and at once when the
// browser says it is back online. What it learns goes to the game through
// _zundo_board_heard (app/web/WebBoard.cpp); nothing here waits on a frame.
Module.zundoBoard = (function () {
  var KEY = "zundo-board";
  var B = {
    state: { name: "", outbox: [] },
    rank: "", lastSeq: 0, failures: 0, timer: null, busy: false, last: null,
    lists: { today: [], allTime: [], ownToday: 0, ownAll: 0, status: "" },
  };
  function load() {
    try {
      var s = JSON.parse(localStorage.getItem(KEY) || "{}");
      if (typeof s.name === "string") B.state.name = s.name;
      if (Array.isArray(s.outbox)) B.state.outbox = s.outbox.filter(function (o) {
        return o && typeof o.recording === "string" && typeof o.height === "number";
      });
    } catch (e) { /* a broken entry is started afresh */ }
  }
  function save() {
    try { localStorage.setItem(KEY, JSON.stringify(B.state)); } catch (e) { /* private mode: for this page only */ }
  }
  function tell() {
    var j = JSON.stringify({ name: B.state.name, rank: B.rank, today: B.lists.today, allTime: B.lists.allTime,
                             ownToday: B.lists.ownToday, ownAll: B.lists.ownAll, status: B.lists.status });
    var n = lengthBytesUTF8(j) + 1, p = _malloc(n);
    stringToUTF8(j, p, n);
    _zundo_board_heard(p);
    _free(p);
  }
  function kick(ms) {
    if (B.timer) clearTimeout(B.timer);
    B.timer = setTimeout(send, ms);
  }
  function wait(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
  async function verdict(id) {
    for (var k = 0; k < 200; k++) {
      try {
        var r = await fetch("/api/runs/" + id);
        if (r.ok) {
          var j = await r.json();
          if (j.status === "verified") return "#" + j.rank + (j.day ? " TODAY" : " ALL TIME");
          if (j.status === "rejected") return "NOT COUNTED: " + String(j.reason || "").toUpperCase().slice(0, 60);
        }
      } catch (e) { /* asked again */ }
      await wait(300);
    }
    return "SENT: THE BOARD CHECKS IT SOON";
  }
  async function send() {
    B.timer = null;
    if (B.busy || !B.state.outbox.length || !B.state.name) return;
    B.busy = true;
    var item = B.state.outbox[0], word, done = false;
    try {
      var r = await fetch("/api/runs", { method: "POST", headers: { "Content-Type": "application/json" },
                                         body: JSON.stringify({ name: item.name, height: item.height, recording: item.recording }) });
      var j = await r.json();
      if (r.status === 200 || r.status === 202) { word = await verdict(j.id); done = true; }
      else if (r.status === 429 || r.status >= 500) word = "BOARD BUSY: WILL SEND LATER";
      else { word = "NOT SENT: " + String(j.error || "refused").toUpperCase().slice(0, 60); done = true; }
    } catch (e) {
      word = "OFFLINE: WILL SEND LATER";
    }
    B.busy = false;
    if (done) {
      B.state.outbox.shift();
      B.last = item;
      save();
      B.failures = 0;
      refresh();
    } else {
      B.failures++;
    }
    if (item.seq === B.lastSeq) B.rank = word;
    tell();
    if (B.state.outbox.length) kick(done ? 0 : Math.min(300, Math.pow(2, Math.min(B.failures, 9))) * 1000);
  }
  async function refresh() {
    try {
      var today = new Date().toISOString().slice(0, 10);
      var lists = [await (await fetch("/api/board?limit=100&day=" + today)).json(),
                   await (await fetch("/api/board?limit=100")).json()];
      var own = [0, 0];
      for (var k = 0; k < 2; k++)
        for (var i = 0; i < lists[k].length; i++)
          if (!own[k] && B.state.name && lists[k][i].name === B.state.name) own[k] = lists[k][i].rank;
      B.lists = { today: lists[0].slice(0, 10), allTime: lists[1].slice(0, 10), ownToday: own[0], ownAll: own[1], status: "" };
    } catch (e) {
      B.lists.status = "OFFLINE";
    }
    tell();
  }
  return {
    start: function () {
      load();
      tell();
      window.addEventListener("online", function () { B.failures = 0; kick(0); });
      if (B.state.outbox.length && B.state.name) kick(0);
    },
    // A climb ended (from the game): sent once a name is set.
    climb: function (height, recording, seq) {
      B.lastSeq = seq;
      if (!B.state.name) {
        B.rank = "SET A NAME ON THE BOARD TO SEND CLIMBS";
      } else {
        B.state.outbox.push({ name: B.state.name, height: height, recording: recording, seq: seq });
        save();
        B.rank = "SENDING...";
        kick(0);
      }
      tell();
    },
    refresh: refresh,
    // The name field: the browser's own prompt; the game checks the name as the server does.
    editName: function () {
      var v = window.prompt("Your name on the board (1 to 16 characters)", B.state.name);
      if (v === null) return;
      var n = lengthBytesUTF8(v) + 1, p = _malloc(n);
      stringToUTF8(v, p, n);
      _zundo_board_name(p);
      _free(p);
    },
    setName: function (name) {
      B.state.name = name;
      save();
      tell();
      if (B.state.outbox.length) kick(0);
    },
    outbox: function () { return B.state.outbox.length; },
    last: function () { return B.last; },  // the last climb sent (for tests)
  };
})();

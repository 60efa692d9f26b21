#!/usr/bin/env python3
"""The climb board under load, on loopback: real climbs recorded by the game, sent by many
clients at once (each from its own 127.0.0.x address), against SERVERS zundo-board processes
on one database; one process is SIGKILLed half-way. Checks that every accepted run is decided,
each exactly once, none lost; prints submissions/s, verifications per CPU-second and the p99 of
GET /api/board under that load.

usage: load.py --board BIN --db URL --servers N --climbs DIR --clients N --runs N --content DIR
"""
import argparse, http.client, json, os, re, signal, subprocess, sys, threading, time


def cpu_seconds(pid):
    """CPU time of a process and its children it has waited for (the verifier's replays)."""
    try:
        f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    tick = os.sysconf("SC_CLK_TCK")
    return sum(int(x) for x in f[11:15]) / tick


def children(pid):
    try:
        out = []
        for t in os.listdir(f"/proc/{pid}/task"):
            out += [int(c) for c in open(f"/proc/{pid}/task/{t}/children").read().split()]
        return out
    except OSError:
        return []


class Server:
    def __init__(self, binary, db, content, log, workers):
        self.log = log
        self.proc = subprocess.Popen([binary, "--db", db, "--listen", "127.0.0.1:0", "--content", content,
                                      "--workers", str(workers)], stdout=open(log, "w"), stderr=subprocess.STDOUT)
        deadline = time.time() + 60
        self.port = None
        while time.time() < deadline and self.port is None:
            m = re.search(r"http://127\.0\.0\.1:(\d+)/", open(log).read())
            if m:
                self.port = int(m.group(1))
            elif self.proc.poll() is not None:
                sys.exit("zundo-board did not start: " + open(log).read())
            else:
                time.sleep(0.02)
        self.alive = True
        self.cpu_at_death = None

    def cpu(self):
        """(the server's own CPU seconds, its verifier's: the verifier process and its replays)"""
        if self.cpu_at_death is not None:
            return self.cpu_at_death
        own = cpu_seconds(self.proc.pid)
        return own, sum(cpu_seconds(c) for c in children(self.proc.pid))

    def kill(self):
        self.cpu_at_death = self.cpu()
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()
        self.alive = False

    def stop(self):
        if self.alive:
            self.cpu_at_death = self.cpu()
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(timeout=30)
            self.alive = False


def request(port, method, path, body=None, source=None, headers=None, timeout=30):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout,
                                   source_address=(source, 0) if source else None)
    try:
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


checker = [0]


def checker_address():
    """The checker asks from many addresses, so the servers' per-address limits do not slow it."""
    checker[0] += 1
    return f"127.0.1.{1 + checker[0] % 250}"


def percentile(xs, p):
    xs = sorted(xs)
    return xs[min(len(xs) - 1, int(round(p / 100 * (len(xs) - 1))))] if xs else float("nan")


def main():
    servers = []
    try:
        run(servers)
    finally:
        # Whatever went wrong, no server is left running.
        for s in servers:
            if s.alive:
                s.proc.kill()
                s.proc.wait()
                s.alive = False


def run(servers):
    ap = argparse.ArgumentParser()
    ap.add_argument("--board", required=True)
    ap.add_argument("--db", required=True)
    ap.add_argument("--servers", type=int, default=3)
    ap.add_argument("--workers", type=int, default=2)
    ap.add_argument("--climbs", required=True, nargs="+", help="folders of climb-N-HEIGHT.txt files")
    ap.add_argument("--clients", type=int, default=50)
    ap.add_argument("--runs", type=int, default=1000)
    ap.add_argument("--content", required=True)
    ap.add_argument("--kill", action="store_true", help="SIGKILL one server half-way")
    ap.add_argument("--label", default="")
    ap.add_argument("--logs", default="/tmp")
    a = ap.parse_args()

    files = sorted(os.path.join(d, f) for d in a.climbs for f in os.listdir(d))[: a.runs]
    if len(files) < a.runs:
        sys.exit(f"only {len(files)} climbs in {a.climbs}, {a.runs} wanted")
    runs = []
    for f in files:
        height = int(re.match(r"climb-\d+-(\d+)\.txt", os.path.basename(f)).group(1))
        runs.append((height, open(f).read()))

    for k in range(a.servers):
        servers.append(Server(a.board, a.db, a.content, os.path.join(a.logs, f"server-{a.label}{k}.log"), a.workers))
    lock = threading.Lock()
    accepted = {}       # id -> claimed height
    post_times = []     # when each 202 came
    errors = []
    refused = []
    sent = [0]
    kill_at = len(runs) // 2 if a.kill and a.servers > 1 else None
    killed = []

    def client(k):
        source = f"127.0.0.{10 + k}"
        mine = runs[k::a.clients]
        for i, (height, rec) in enumerate(mine):
            body = json.dumps({"name": f"player{k}", "height": height, "recording": rec})
            for attempt in range(a.servers * 3):
                s = servers[(k + i + attempt) % a.servers]
                if not s.alive:
                    continue
                try:
                    st, d = request(s.port, "POST", "/api/runs", body, source, {"Content-Type": "application/json"})
                except (OSError, http.client.HTTPException):
                    continue  # that server is gone: the same run goes to another (a repeat is the same run)
                if st in (200, 202):
                    with lock:
                        accepted[json.loads(d)["id"]] = height
                        post_times.append(time.time())
                        sent[0] += 1
                        if kill_at is not None and sent[0] == kill_at and not killed:
                            killed.append(servers[-1])
                            servers[-1].kill()
                    break
                with lock:
                    refused.append((st, d[:200]))
                break
            else:
                with lock:
                    errors.append("no server took a run")

    board_latencies = []
    stop_reading = threading.Event()

    def reader(source):
        k = 0
        while not stop_reading.is_set():
            alive = [s for s in servers if s.alive]
            s = alive[k % len(alive)]
            k += 1
            t = time.time()
            try:
                st, _ = request(s.port, "GET", "/api/board?limit=10", source=source)
                if st == 200:
                    board_latencies.append(time.time() - t)
            except (OSError, http.client.HTTPException):
                pass
            time.sleep(0.02)

    start = time.time()
    readers = [threading.Thread(target=reader, args=(f"127.0.0.{240 + r}",)) for r in range(4)]
    for rt in readers:
        rt.start()
    threads = [threading.Thread(target=client, args=(k,)) for k in range(a.clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    sent_end = time.time()

    # Every accepted run decided, by whichever servers are left.
    alive = [s for s in servers if s.alive]
    pending = set(accepted)
    deadline = time.time() + 300
    while pending and time.time() < deadline:
        for rid in list(pending):
            st, d = request(alive[0].port, "GET", f"/api/runs/{rid}", source=checker_address())
            if st == 200 and json.loads(d)["status"] != "pending":
                pending.discard(rid)
        if pending:
            time.sleep(0.2)
    decided_end = time.time()
    stop_reading.set()
    for rt in readers:
        rt.join()
    statuses = {}
    for rid, claim in accepted.items():
        st, d = request(alive[0].port, "GET", f"/api/runs/{rid}", source=checker_address())
        j = json.loads(d)
        statuses[j["status"]] = statuses.get(j["status"], 0) + 1
        if j["status"] != "verified":
            errors.append(f"run {rid} (claimed {claim}) is {j['status']}: {j.get('reason')}")
    cpu = [s.cpu() for s in servers]
    for s in servers:
        s.stop()

    own = sum(c[0] for c in cpu)
    verifier = sum(c[1] for c in cpu)
    span = max(post_times) - min(post_times) if len(post_times) > 1 else float("nan")
    print(f"board load{(' (' + a.label + ')') if a.label else ''}: {len(servers)} server(s), {a.clients} clients,"
          f" {len(runs)} climbs{', one server SIGKILLed half-way' if killed else ''}")
    print(f"  accepted {len(accepted)} runs in {span:.2f} s: {len(accepted) / span:.0f} submissions/s")
    print(f"  decided all {len(accepted) - len(pending)} in {decided_end - start:.2f} s: {statuses}")
    print(f"  CPU: servers {own:.2f} s, verifiers {verifier:.2f} s:"
          f" {statuses.get('verified', 0) / max(verifier, 1e-9):.0f} verifications per verifier CPU-second,"
          f" {statuses.get('verified', 0) / max(verifier + own, 1e-9):.0f} per CPU-second in all")
    print(f"  GET /api/board under load: {len(board_latencies)} reads, p50 {percentile(board_latencies, 50) * 1000:.1f} ms,"
          f" p99 {percentile(board_latencies, 99) * 1000:.1f} ms")
    if refused:
        errors.append(f"{len(refused)} submissions refused, e.g. {refused[0]}")
    if pending:
        errors.append(f"{len(pending)} accepted runs still pending")
    if len(accepted) != len(runs):
        errors.append(f"{len(runs)} climbs sent, {len(accepted)} runs accepted")
    json.dump({"accepted": list(accepted)}, open(os.path.join(a.logs, f"accepted-{a.label}.json"), "w"))
    for e in errors[:10]:
        print("  FAULT:", e)
    sys.exit(1 if errors else 0)


main()

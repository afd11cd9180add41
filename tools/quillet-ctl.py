#!/usr/bin/env python3
"""Drives a running Quillet window over its automation channel.

Standard library only. The program must have been started with
`--control FILE`; that file holds the port and the token.

  quillet-ctl.py [--control FILE] call METHOD [PARAMS_JSON]
  quillet-ctl.py [--control FILE] wait-until EXPRESSION [--timeout S]
      (EXPRESSION is Python over `state`, the ui.state result, for example
       "len(state['documents']) == 2")
  quillet-ctl.py [--control FILE] screenshot OUT.png [--region X0,Y0,X1,Y1]
  quillet-ctl.py launch [--binary PATH] [--dir DIR] [--xvfb] -- [ARGS...]
      (starts the program with --new-window --control DIR/ctl.json
       --language en ARGS, under an Xvfb of its own with --xvfb, and keeps
       HOME, XDG_* and LOCALAPPDATA inside DIR; prints the control file)
  quillet-ctl.py stop --dir DIR
      (ui.quit, then ends the Xvfb that launch started)

The control file defaults to $QUILLET_CONTROL, else ./ctl.json.
"""
import argparse
import base64
import json
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time


class ControlError(Exception):
    pass


class Client:
    def __init__(self, control_path, timeout=40.0):
        with open(control_path, "r", encoding="utf-8") as f:
            control = json.load(f)
        self.sock = socket.create_connection(("127.0.0.1", int(control["port"])), timeout=timeout)
        self.file = self.sock.makefile("rwb")
        self.next_id = 1
        reply = self.request("auth", {"token": control["token"]})
        if "result" not in reply:
            raise ControlError(reply.get("error", {}).get("message", "authentication failed"))

    def request(self, method, params=None):
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params}
        self.next_id += 1
        self.file.write((json.dumps(message) + "\n").encode("utf-8"))
        self.file.flush()
        line = self.file.readline()
        if not line:
            raise ControlError("the connection closed")
        return json.loads(line)

    def call(self, method, params=None):
        reply = self.request(method, params)
        if "error" in reply:
            raise ControlError(reply["error"]["message"])
        return reply["result"]

    def close(self):
        try:
            self.file.close()
            self.sock.close()
        except OSError:
            pass


def connect_when_ready(control_path, timeout):
    """Connects once the control file exists and the window answers."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            client = Client(control_path)
            while True:
                reply = client.request("ui.state")
                if "result" in reply:
                    return client
                if time.monotonic() > deadline:
                    raise ControlError(reply["error"]["message"])
                time.sleep(0.1)
        except (OSError, ValueError, KeyError):
            if time.monotonic() > deadline:
                raise ControlError("no control channel at " + control_path)
            time.sleep(0.1)


def start_xvfb():
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1920x1200x24"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], 0.2)
        if ready:
            byte = os.read(read_end, 1)
            if not byte or byte == b"\n":
                break
            number += byte
    os.close(read_end)
    if not number:
        process.kill()
        raise ControlError("Xvfb did not start")
    return process, ":" + number.decode()


def command_launch(args):
    folder = os.path.abspath(args.dir or tempfile.mkdtemp(prefix="quillet-ctl-"))
    env = dict(os.environ)
    for name in list(env):
        if name.startswith("XDG_"):
            del env[name]
    for sub in ("home", "config", "data", "cache", "state", "run", "local"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    os.chmod(os.path.join(folder, "run"), 0o700)
    env.update({
        "HOME": os.path.join(folder, "home"),
        "XDG_CONFIG_HOME": os.path.join(folder, "config"),
        "XDG_DATA_HOME": os.path.join(folder, "data"),
        "XDG_CACHE_HOME": os.path.join(folder, "cache"),
        "XDG_STATE_HOME": os.path.join(folder, "state"),
        "XDG_RUNTIME_DIR": os.path.join(folder, "run"),
        "LOCALAPPDATA": os.path.join(folder, "local"),
    })
    state = {"dir": folder}
    if args.xvfb:
        xvfb, display = start_xvfb()
        env["DISPLAY"] = display
        state.update({"xvfb_pid": xvfb.pid, "display": display})
    control = os.path.join(folder, "ctl.json")
    if os.path.exists(control):
        os.remove(control)
    program_args = [a for a in args.args if a != "--"]
    log = open(os.path.join(folder, "quillet.log"), "ab")
    program = subprocess.Popen(
        [args.binary, "--new-window", "--control", control, "--language", "en"] + program_args,
        env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    state.update({"pid": program.pid, "control": control})
    with open(os.path.join(folder, "launch.json"), "w", encoding="utf-8") as f:
        json.dump(state, f)
    connect_when_ready(control, args.timeout).close()
    print(json.dumps(state))


def command_stop(args):
    folder = os.path.abspath(args.dir)
    with open(os.path.join(folder, "launch.json"), "r", encoding="utf-8") as f:
        state = json.load(f)
    try:
        client = Client(state["control"])
        print(json.dumps(client.call("ui.quit")))
        client.close()
    except (OSError, ControlError, ValueError) as error:
        print("quillet-ctl: " + str(error), file=sys.stderr)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        try:
            os.kill(state["pid"], 0)
        except ProcessLookupError:
            break
        time.sleep(0.1)
    if "xvfb_pid" in state:
        try:
            os.kill(state["xvfb_pid"], signal.SIGTERM)
        except ProcessLookupError:
            pass


def main(argv):
    parser = argparse.ArgumentParser(description="Drives a Quillet window over its automation channel.")
    parser.add_argument("--control", default=os.environ.get("QUILLET_CONTROL", "ctl.json"))
    sub = parser.add_subparsers(dest="command", required=True)
    call = sub.add_parser("call")
    call.add_argument("method")
    call.add_argument("params", nargs="?")
    wait = sub.add_parser("wait-until")
    wait.add_argument("expression")
    wait.add_argument("--timeout", type=float, default=10.0)
    shot = sub.add_parser("screenshot")
    shot.add_argument("output")
    shot.add_argument("--region")
    launch = sub.add_parser("launch")
    launch.add_argument("--binary", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                          "build", "release", "apps", "quillet", "quillet"))
    launch.add_argument("--dir")
    launch.add_argument("--xvfb", action="store_true")
    launch.add_argument("--timeout", type=float, default=60.0)
    launch.add_argument("args", nargs=argparse.REMAINDER)
    stop = sub.add_parser("stop")
    stop.add_argument("--dir", required=True)
    args = parser.parse_args(argv)

    try:
        if args.command == "launch":
            command_launch(args)
            return 0
        if args.command == "stop":
            command_stop(args)
            return 0
        client = Client(args.control)
        if args.command == "call":
            params = json.loads(args.params) if args.params else None
            print(json.dumps(client.call(args.method, params), ensure_ascii=False))
        elif args.command == "wait-until":
            deadline = time.monotonic() + args.timeout
            while True:
                state = client.call("ui.state")
                if eval(args.expression, {"__builtins__": {"len": len, "any": any, "all": all}}, {"state": state}):
                    print(json.dumps(state, ensure_ascii=False))
                    break
                if time.monotonic() > deadline:
                    print("quillet-ctl: timed out waiting for " + args.expression, file=sys.stderr)
                    return 1
                time.sleep(0.05)
        elif args.command == "screenshot":
            params = {}
            if args.region:
                params["region"] = [float(v) for v in args.region.split(",")]
            result = client.call("ui.screenshot", params)
            with open(args.output, "wb") as f:
                f.write(base64.b64decode(result["png_base64"]))
            print(json.dumps({k: v for k, v in result.items() if k != "png_base64"}))
        client.close()
        return 0
    except (ControlError, OSError, ValueError) as error:
        print("quillet-ctl: " + str(error), file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

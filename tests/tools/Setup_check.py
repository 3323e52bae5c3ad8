"""tools/setup.sh on a booted machine, proved with fakes: apt, dpkg and
systemctl are stand-ins on PATH that record what they were asked, and the
two places of the system the script looks at (/usr/sbin/policy-rc.d and
/run/systemd/system) are renamed in its copy to folders of a fake root of
this check's own, so nothing on this machine is installed, started or
stopped, and no mount is needed: the check runs in a chroot or a container
as well. What must hold: while apt installs, a policy forbids every service
start (and goes again afterwards, also when apt fails, leaving one the
machine had alone); where systemd runs, the peers' services that are enabled
or running are disabled and stopped, and one line says so."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from qvremote import Checks

SOURCE = os.environ.get("QV_SOURCE_DIR") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
POLICY = "/usr/sbin/policy-rc.d"
SYSTEMD = "/run/systemd/system"
PEER_UNITS = ("vsftpd", "tinyproxy", "danted", "ftp-proxy")

FAKES = {
    # Installed unless named in FAKE_MISSING.
    "dpkg-query": r'''#!/bin/sh
for p in $FAKE_MISSING; do [ "$p" = "$3" ] && exit 1; done
printf 'install ok installed'
''',
    # Records each call and, during an install, what the policy answers a service start.
    "apt-get": r'''#!/usr/bin/python3
import json, os, subprocess, sys
policy = os.environ["FAKE_POLICY"]
answer = subprocess.run([policy, "vsftpd", "start"]).returncode if os.access(policy, os.X_OK) else None
with open(os.environ["FAKE_LOG"], "a") as f:
    f.write(json.dumps({"apt": sys.argv[1:], "frontend": os.environ.get("DEBIAN_FRONTEND"),
                        "policy": answer}) + "\n")
sys.exit(int(os.environ.get("FAKE_APT_STATUS", "0")) if "install" in sys.argv else 0)
''',
    # is-enabled / is-active answer from FAKE_UNITS ({"unit": ["enabled", "active"]}); every call is recorded.
    "systemctl": r'''#!/usr/bin/python3
import json, os, sys
with open(os.environ["FAKE_LOG"], "a") as f:
    f.write(json.dumps({"systemctl": sys.argv[1:]}) + "\n")
args = [a for a in sys.argv[1:] if not a.startswith("--")]
units = json.loads(os.environ.get("FAKE_UNITS", "{}"))
if args[0] in ("is-enabled", "is-active"):
    state = units.get(args[1], [])
    sys.exit(0 if ("enabled" if args[0] == "is-enabled" else "active") in state else 1)
''',
}

check = Checks()


def make_tree(work, root):
    """A copy of setup.sh that sees the system below root, beside the failure helper it sources
    and a 32-bit set-up that does nothing."""
    tools = os.path.join(work, "tools")
    os.makedirs(tools)
    shutil.copy(os.path.join(SOURCE, "tools", "failure.sh"), tools)
    with open(os.path.join(SOURCE, "tools", "setup.sh")) as f:
        script = f.read()
    for path in (POLICY, SYSTEMD):
        # A script that names the place otherwise would reach this machine's own.
        times = script.count(path)
        if times != 1:
            raise SystemExit("setup.sh names %s %d times, not once: mend the check's fake root" % (path, times))
        script = script.replace(path, root + path)
    with open(os.path.join(tools, "setup.sh"), "w") as f:
        f.write(script)
    with open(os.path.join(tools, "setup32.sh"), "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    fakes = os.path.join(work, "fakes")
    os.makedirs(fakes)
    for name, text in FAKES.items():
        with open(os.path.join(fakes, name), "w") as f:
            f.write(text)
    for d in (tools, fakes):
        for name in os.listdir(d):
            os.chmod(os.path.join(d, name), 0o755)
    return os.path.join(tools, "setup.sh"), fakes


def booted(root, systemd, machine_policy):
    """/usr/sbin and /run below root as this case's machine has them."""
    os.makedirs(root + "/usr/sbin")
    os.makedirs(root + "/run")
    if systemd:
        os.makedirs(root + SYSTEMD)
    if machine_policy:
        with open(root + POLICY, "w") as f:
            f.write(machine_policy)
        os.chmod(root + POLICY, 0o755)


def run(case):
    work = tempfile.mkdtemp(prefix="qvsetup")
    try:
        root = os.path.join(work, "root")
        script, fakes = make_tree(work, root)
        booted(root, case["systemd"], case.get("machine_policy"))
        log = os.path.join(work, "calls.log")
        env = dict(os.environ, PATH=fakes + ":" + os.environ["PATH"], FAKE_LOG=log, FAKE_POLICY=root + POLICY,
                   FAKE_MISSING=" ".join(case["missing"]), FAKE_UNITS=json.dumps(case["units"]),
                   FAKE_APT_STATUS=str(case.get("apt_status", 0)))
        env.pop("DEBIAN_FRONTEND", None)
        r = subprocess.run(["bash", script], env=env, capture_output=True, text=True, timeout=120)
        calls = [json.loads(line) for line in open(log)] if os.path.exists(log) else []
        policy_after = open(root + POLICY).read() if os.path.exists(root + POLICY) else None
        return r, calls, policy_after
    finally:
        shutil.rmtree(work)


ALL_ON = {u: ["enabled", "active"] for u in PEER_UNITS}
CASES = [
    {"name": "fresh install on a systemd machine", "systemd": True, "missing": ["vsftpd", "tinyproxy"],
     "units": {"vsftpd": ["enabled", "active"], "tinyproxy": ["enabled", "active"], "danted": ["enabled"]},
     "status": 0, "install": True, "stopped": ["vsftpd", "tinyproxy", "danted"]},
    {"name": "apt fails", "systemd": True, "missing": ["vsftpd"], "units": {}, "apt_status": 100,
     "status": 100, "install": True, "stopped": []},
    {"name": "no systemd, the machine's own policy", "systemd": False, "missing": ["dante-server"],
     "units": ALL_ON, "machine_policy": "#!/bin/sh\n# the machine's own\nexit 0\n",
     "status": 0, "install": True, "stopped": []},
    {"name": "nothing to install, services already off", "systemd": True, "missing": [], "units": {},
     "status": 0, "install": False, "stopped": []},
    {"name": "nothing to install, a service switched on since", "systemd": True, "missing": [],
     "units": {"tinyproxy": ["active"]}, "status": 0, "install": False, "stopped": ["tinyproxy"]},
]

for case in CASES:
    name = case["name"]
    r, calls, policy_after = run(case)
    print("=== %s: status %d\n%s%s" % (name, r.returncode, r.stdout, r.stderr), flush=True)
    check(r.returncode == case["status"], "%s: status %d" % (name, r.returncode))
    installs = [c for c in calls if "apt" in c and "install" in c["apt"]]
    check(bool(installs) == case["install"], "%s: apt installs only what is missing: %s" % (name, installs))
    for c in installs:
        check(all(p in c["apt"] for p in case["missing"]), "%s: apt is given the missing packages: %s" % (name, c))
        check(c["frontend"] == "noninteractive", "%s: apt runs without questions: %s" % (name, c))
        if case.get("machine_policy"):
            check(c["policy"] == 0, "%s: the machine's own policy stays in force during apt: %s" % (name, c))
        else:
            check(c["policy"] == 101, "%s: no service may start while apt runs: %s" % (name, c))
    check(policy_after == case.get("machine_policy"),
          "%s: afterwards the policy is the machine's own again: %r" % (name, policy_after))
    disabled = [c["systemctl"][-1] for c in calls if "systemctl" in c and c["systemctl"][0] == "disable"]
    check(disabled == case["stopped"], "%s: the services disabled: %s" % (name, disabled))
    for c in calls:
        if "systemctl" in c and c["systemctl"][0] == "disable":
            check("--now" in c["systemctl"], "%s: disabled and stopped at once: %s" % (name, c))
    if not case["systemd"]:
        check(not any("systemctl" in c for c in calls), "%s: no systemctl without systemd" % name)
    said = [line for line in r.stdout.splitlines() if "stopped and disabled" in line]
    if case["stopped"]:
        check(len(said) == 1 and all(u in said[0] for u in case["stopped"]), "%s: one line says so: %s" % (name, said))
    else:
        check(not said, "%s: nothing said when nothing was stopped: %s" % (name, said))

sys.exit(check.finish())

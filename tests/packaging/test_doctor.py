"""packaging/macos/doctor diagnoses what can be wrong with an installation, and changes nothing."""

import json
import os
import pty
import re
import signal
import subprocess
import tarfile
import time

import pytest

from doctor_harness import DEVICE_ID, MENUBAR, PORT, PROPERTY_LIST, SERVICE, Patient
from packaging_harness import ROOT

DOCUMENT = ROOT / "docs/deployment.md"
CHANGING = ("open", "pkill", "rm")
NASTY = 'a"b\\c\n\t\x01\x1b[31m\x7f $(id) `x` \'é\' \U0001f512 </result> %s'


@pytest.fixture
def patient(mac):
    return Patient(mac)


def ids(report):
    return [each["id"] for each in report["findings"]]


def content(mac):
    """Every file of the Mac but the record of calls."""
    return {str(path): path.read_bytes() if path.is_file() else None
            for path in mac.folder.rglob("*") if path.name != "calls"}


# The healthy --------------------------------------------------------------------------------------

@pytest.mark.parametrize("uid", [0, 501])
def test_a_healthy_installation_is_healthy(mac, patient, uid):
    before = content(mac)
    result = patient.examine(uid=uid)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.endswith("\nHealthy: nothing to do.\n")
    assert content(mac) == before
    assert not mac.calls(*CHANGING)


def test_everything_that_was_seen_is_reported(mac, patient):
    assert patient.report() == {
        "format": 1, "healthy": True, "status": 0, "macos": "15.5", "user": "ann", "uid": 501,
        "logged_in": True,
        "application": {"installed": True, "version": "1.0.0", "signature": "valid",
                        "team": "ABCDE12345", "quarantined": False, "instances": 1,
                        "first_login_agent": False},
        "service": {"installed": True, "signature": "valid", "team": "ABCDE12345", "current": True,
                    "site": "https://intranet.velmor.example"},
        "jobs": [
            {"label": SERVICE, "property_list": str(patient.agents / f"{SERVICE}.plist"),
             "program": str(patient.guard), "program_exists": True, "state": "running", "pid": 411,
             "runs": 2, "last_exit": "Terminated: 15"},
            {"label": MENUBAR, "property_list": str(patient.agents / f"{MENUBAR}.plist"),
             "program": str(patient.program), "program_exists": True, "state": "running", "pid": 412,
             "runs": 1, "last_exit": "(never exited)"}],
        "port": {"number": PORT, "source": "default"},
        "listener": {"command": "velmor-guard", "pid": 411, "user": "ann"},
        "answer": {"given": True, "state": "authorized"},
        "device_id": {"answered": DEVICE_ID, "printed": DEVICE_ID, "same": True},
        "findings": []}
    touched = [call for call in mac.calls("stat", "xattr", "plutil", "curl", "codesign", "defaults")
               if str(patient.home) in " ".join(call)]
    assert len(touched) > 10 and {call[0] for call in touched} == {"501"}


@pytest.mark.parametrize("arguments, line", [
    ([], "healthy 1.0.0 authorized\n"), (["/", "Ann's Mac", "ann", "", "", ""], "healthy 1.0.0 authorized\n")])
def test_one_line_is_enough_for_an_inventory(patient, arguments, line):
    result = patient.examine(*arguments, "--line")
    assert (result.returncode, result.stdout, result.stderr) == (0, line, "")


def managed(value):
    def change(patient):
        folder = patient.mac.disk / "Library/Managed Preferences/ann"
        folder.mkdir(parents=True)
        (folder / "com.velmor.pellix.app.plist").write_text(
            f"<plist><dict><key>port</key>{value}</dict></plist>")
    return change


def as_on_macos_12(patient):
    patient.job(SERVICE, "path = /x", "state = running", "", "pid = 411", "last exit code = (never exited)")
    patient.job(MENUBAR, "path = /x", "state = waiting", "", "last exit code = 0")
    patient.job("disabled", "disabled services = {", f'\t"{SERVICE}" => false', f'\t"{MENUBAR}" => false', "}")


def as_on_macos_15(patient):
    patient.job(SERVICE, "path = /x", "type = LaunchAgent", "state = running", "", "runs = 1", "pid = 411",
                "immediate reason = speculative", "last exit code = (never exited)")
    patient.job(MENUBAR, "state = not running", "runs = 1", "last exit code = 0")
    patient.job("disabled", "disabled services = {", f'\t"{SERVICE}" => enabled', f'\t"{MENUBAR}" => enabled', "}")


HEALTHY = {
    "a managed port": managed("<integer>8787</integer>"),
    "a managed port that is no integer": managed("<real>8787</real>"),
    "macOS 12": as_on_macos_12,
    "macOS 15": as_on_macos_15,
    "somebody at the same port of another address": lambda p: p.listeners(
        "300 ssh 502 bob", "411 velmor-guard 501 ann"),
    "a service without news": lambda p: p.answer({"device_id": DEVICE_ID, "state": "authorized",
                                                  "last_heartbeat": None, "site": None}),
}


@pytest.mark.parametrize("mark, found", [
    ("0083;65a1b2c3;Safari;", ["application-quarantined"]), ("0081", ["application-quarantined"]),
    ("", ["application-quarantined"]), ("4;;", ["application-quarantined"]),
    ("x;a[$(reboot)]", ["application-quarantined"]), ("0480;;", ["application-quarantined"]),
    ("00c1;65a1b2c3;Safari;", []), ("01C3;65a1b2c3;Firefox;1-2", []), ("0042", []), ("0063;;", [])])
def test_a_download_that_its_user_has_approved_is_one_no_more(patient, mark, found):
    marked("application")(patient)
    patient.note("quarantine", mark)
    report = patient.report()
    assert (ids(report), report["application"]["quarantined"]) == (found, bool(found))


def test_a_service_that_is_marked_is_so_though_its_user_has_approved_it(patient):
    marked("service")(patient)
    patient.note("quarantine", "00c3;65a1b2c3;Safari;")
    assert ids(patient.report()) == ["quarantined"]


@pytest.mark.parametrize("name", HEALTHY)
def test_what_differs_between_macs_is_no_fault(patient, name):
    HEALTHY[name](patient)
    result = patient.examine()
    assert result.stdout.endswith("\nHealthy: nothing to do.\n") and result.returncode == 0


# The broken: what is done to the patient, the findings, the exit status ---------------------------

def remove(path):
    subprocess.run(["rm", "-rf", path], check=True)


def no_part(patient):
    remove(patient.support)
    remove(patient.agents)
    for label in (SERVICE, MENUBAR):
        patient.job(label)
    patient.answer(None)
    patient.listeners()
    (patient.mac.folder / "processes").unlink()


def nothing(patient):
    no_part(patient)
    remove(patient.application)


def moved(patient):
    (patient.agents / f"{MENUBAR}.plist").write_text(
        (patient.agents / f"{MENUBAR}.plist").read_text().replace("/Applications/", "/Volumes/Pellix/"))


def ill_formed(patient):
    path = patient.agents / f"{MENUBAR}.plist"
    path.write_text(path.read_text().replace("/Applications", "/Applications & more"))


def silent_job(*lines):
    def change(patient):
        patient.job(SERVICE, *lines)
        patient.answer(None)
        patient.listeners()
    return change


def taken(patient):
    silent_job("state = spawn scheduled", "runs = 40", "last exit code = 1")(patient)
    patient.listeners("777 python3.12 502 bob")


def another_users(patient):
    silent_job("state = spawn scheduled", "runs = 40", "last exit code = 1")(patient)
    patient.listeners("777 velmor-guard 502 bob")


def set_port(value):
    return lambda patient: (patient.mac.folder / "defaults/com.velmor.pellix.app port").write_text(value)


def wrong_signature(which, how):
    return lambda patient: patient.note("signatures", f"{getattr(patient, which)}: {how}")


def marked(name):
    return lambda patient: patient.note("quarantined", {
        "application": patient.application, "service": patient.guard,
        "list": patient.agents / f"{SERVICE}.plist"}[name])


BROKEN = {
    "nothing is installed": (nothing, ["not-installed"], 3),
    "never opened": (no_part, ["never-opened"], 3),
    "application removed": (lambda p: remove(p.application), ["application-missing", "application-moved"], 4),
    "application changed": (wrong_signature("application", "invalid"), ["signature-invalid"], 4),
    "application not signed": (wrong_signature("application", "none"), ["signature-invalid"], 4),
    "application downloaded": (marked("application"), ["application-quarantined"], 4),
    "opened from a disk image": (moved, ["application-moved"], 4),
    "a path with an ampersand": (ill_formed, ["list-broken"], 4),
    "no folder for agents": (lambda p: remove(p.agents), ["folder-missing"], 4),
    "no property list": (lambda p: remove(p.agents / f"{SERVICE}.plist"), ["list-broken"], 4),
    "an empty property list": (lambda p: (p.agents / f"{SERVICE}.plist").write_text(""), ["list-broken"], 4),
    "somebody else's folder": (lambda p: p.note("strangers", p.support), ["not-owned"], 4),
    "somebody else's list": (lambda p: p.note("strangers", p.agents / f"{MENUBAR}.plist"), ["not-owned"], 4),
    "no service": (lambda p: remove(p.guard), ["service-missing"], 4),
    "a service that is no program": (lambda p: p.guard.chmod(0o644), ["list-broken"], 4),
    "service not signed": (wrong_signature("guard", "none"), ["service-signature"], 4),
    "an old service": (lambda p: p.print_id(f'{{"device_id": "{DEVICE_ID}", "version": 0}}'),
                       ["service-outdated"], 4),
    "service marked": (marked("service"), ["quarantined"], 4),
    "property list marked": (marked("list"), ["quarantined"], 4),
    "turned off": (lambda p: (silent_job()(p), p.job("disabled", f'"{SERVICE}" => disabled')),
                   ["job-disabled"], 5),
    "turned off on macOS 12": (lambda p: (silent_job()(p), p.job("disabled", f'"{MENUBAR}" => true')),
                               ["job-disabled", "not-loaded"], 5),
    "not loaded": (silent_job(), ["not-loaded"], 5),
    "killed for its signature": (silent_job("state = not running", "runs = 9",
                                            "last exit reason = OS_REASON_CODESIGNING"), ["code-signing"], 5),
    "a failing service": (silent_job("state = spawn scheduled", "runs = 12", "last exit code = 78: EX_CONFIG"),
                          ["service-failing"], 5),
    "a crashing application": (lambda p: p.job(MENUBAR, "state = not running", "runs = 1",
                                               "last terminating signal = Segmentation fault: 11"),
                               ["menubar-failing"], 5),
    "the port is taken": (taken, ["service-failing", "port-taken"], 5),
    "two users": (another_users, ["service-failing", "port-of-another-user"], 5),
    "another program answers": (lambda p: (p.listeners("777 nginx 0 root"), p.answer(b"<html>")),
                                ["port-taken"], 6),
    "another port": (set_port("9000"), ["port-changed"], 6),
    "a managed port": (managed("<integer>9000</integer>"), ["port-changed"], 6),
    "an impossible port": (set_port("99999999999999999999"), ["port-changed"], 6),
    "a service that says nothing": (lambda p: p.answer(None), ["no-answer"], 6),
    "a service that answers nonsense": (lambda p: p.answer(b"[1]"), ["bad-answer"], 6),
    "an answer that is cut off": (lambda p: p.answer(b'{"state": "auth'), ["bad-answer"], 6),
    "not enrolled": (lambda p: p.answer({"state": "not_enrolled"}), ["not-authorized"], 7),
    "expired": (lambda p: p.answer({"state": "stale"}), ["trust-expired"], 7),
    "revoked": (lambda p: p.answer({"state": "revoked"}), ["revoked"], 7),
    "offline": (lambda p: p.answer({"state": "offline"}), ["site-unreachable"], 7),
    "an empty answer": (lambda p: p.answer({}), ["state-unknown"], 7),
    "a new state": (lambda p: p.answer({"state": "Authorized"}), ["state-unknown"], 7),
    "quit": (lambda p: (p.mac.folder / "processes").unlink(), ["not-running"], 8),
    "two copies": (lambda p: p.mac.start(501, p.home / "Velmor Pellix.app"), ["two-copies"], 8),
    "two device IDs": (lambda p: p.answer({"state": "authorized", "device_id": "GEN-1"}),
                       ["device-id-differs"], 8),
    "several at once": (lambda p: (set_port("9000")(p), marked("list")(p),
                                   (p.mac.folder / "processes").unlink()),
                        ["quarantined", "port-changed", "not-running"], 4),
}


@pytest.mark.parametrize("name", BROKEN)
def test_what_is_broken_is_diagnosed(mac, patient, name):
    change, findings, status = BROKEN[name]
    change(patient)
    before = content(mac)
    result = patient.examine("--json")
    report = json.loads(result.stdout)
    assert (ids(report), report["status"], result.returncode) == (findings, status, status)
    assert report["healthy"] is False and result.stderr == ""
    assert content(mac) == before


def test_every_finding_is_diagnosed_here():
    elsewhere = {"not-logged-in", "not-examined"}
    assert {each for _, found, _ in BROKEN.values() for each in found} | elsewhere == {
        row[0] for row in known_findings()}


def test_a_user_who_is_not_logged_in_cannot_be_judged(patient):
    for label in (SERVICE, MENUBAR):
        patient.job(label)
    patient.answer(None)
    patient.listeners()
    (patient.mac.folder / "processes").unlink()
    patient.note("logged-out")
    result = patient.examine("--user", "ann", "--json")
    report = json.loads(result.stdout)
    assert (ids(report), result.returncode) == (["not-logged-in"], 8)
    assert [job["state"] for job in report["jobs"]] == ["no session"] * 2
    assert not [call for call in patient.mac.calls("launchctl") if call[2] == "asuser"]


def test_a_text_names_each_finding_with_its_remedy(patient):
    set_port("9000")(patient)
    (patient.mac.folder / "processes").unlink()
    result = patient.examine()
    remedies = {row[0]: row[2] for row in known_findings()}
    assert result.stdout.endswith(
        "\n\nport-changed: The application asks the port 9000, the service listens on 8787.\n"
        f"  Remedy: {remedies['port-changed']}\n"
        "not-running: The application does not run.\n"
        f"  Remedy: {remedies['not-running']}\n")


def test_a_line_names_the_findings(patient):
    patient.answer({"state": "revoked"})
    (patient.mac.folder / "processes").unlink()
    assert patient.examine("--line").stdout == "revoked,not-running 1.0.0 revoked\n"


# The port in force --------------------------------------------------------------------------------

@pytest.mark.parametrize("value, port", [
    ("8787", 8787), ("0", 8787), ("-5", 8787), ("", 8787), ("http", 8787), ("1", 1), ("09000", 9000),
    ("  9000", 9000), ("+9000", 9000), ("9000.7", 9000), ("9000 or so", 9000), ("65535", 65535),
    ("65536", 65536), ("1" * 3000, 65536), ("true", 1), ("{\n  a = 1;\n}", 8787), ("$(reboot)", 8787)])
def test_a_port_is_read_as_the_application_reads_it(patient, value, port):
    set_port(value)(patient)
    assert patient.report(uid=501)["port"] == {"number": port, "source": "user"}


def test_a_managed_port_goes_before_the_users(patient):
    managed("<integer>9000</integer>")(patient)
    set_port("9001")(patient)
    assert patient.report()["port"] == {"number": 9000, "source": "managed"}


# Hostile surroundings -----------------------------------------------------------------------------

def test_hostile_texts_stay_texts(patient):
    patient.answer({"state": NASTY, "device_id": NASTY})
    patient.print_id(json.dumps({"device_id": NASTY}))
    (patient.support / "managed.json").write_text(json.dumps({"site": NASTY}))
    report = patient.report()
    assert report["answer"]["state"] == report["service"]["site"] == NASTY
    assert report["device_id"] == {"answered": NASTY, "printed": NASTY, "same": True}
    text = patient.examine().stdout
    assert not re.search(r"[\x00-\x09\x0b-\x1f\x7f]", text)
    line = patient.examine("--line").stdout
    assert re.fullmatch(r"[a-z,-]+ [\w.-]+ [\w.-]+\n", line, re.ASCII)


@pytest.mark.parametrize("text, shown", [
    (b"\xff\xfe", "\ufffd\ufffd"), (b"\xc3", "\ufffd"), (b"\xc3(", "\ufffd("), (b"\xed\xa0\x80", "\ufffd" * 3),
    (b"\xc0\xaf", "\ufffd\ufffd"), (b"\xf4\x90\x80\x80", "\ufffd" * 4), ("ä€😀".encode(), "ä€😀"),
    (b"\xe2\x82", "\ufffd\ufffd"), (b"\x80", "\ufffd"), (b"\\u0041", "\\u0041"), (b"%s%n", "%s%n")])
def test_what_is_no_text_does_not_break_json(patient, text, shown):
    patient.print_id("placeholder")
    patient.guard.write_bytes(b"#!/bin/sh\nprintf '%s' 'GEN-" + text + b".'\n")
    assert patient.report(uid=501)["device_id"]["printed"] == f"GEN-{shown}."


def test_a_long_text_is_taken_in_part(patient):
    patient.answer(b'{"state": "' + b"a" * 10_000_000 + b'"}')
    started = time.monotonic()
    assert patient.report(uid=501)["findings"]
    assert time.monotonic() - started < 60


def hurry(patient, seconds, limit):
    """Of the limits of so many seconds that many remain; others are as long as they are."""
    script, count = re.subn(rf"\b(ask|ask_user) {seconds} ", rf"\1 {limit} ",
                            (ROOT / patient.doctor).read_text())
    assert count > 0
    patient.doctor = patient.mac.folder / "doctor"
    patient.doctor.write_text(script)


@pytest.mark.parametrize("tool, limit, others", [
    ("launchctl", 5, {"not-logged-in"}), ("codesign", 20, set()), ("plutil", 5, set()),
    ("lsof", 10, set()), ("curl", 8, {"no-answer"}), ("defaults", 5, set()), ("sw_vers", 5, set()),
    ("pgrep", 5, set()), ("stat", 15, set()), ("xattr", 15, set())])
def test_a_tool_that_hangs_is_left_behind_and_nothing_is_made_of_it(patient, tool, limit, others):
    (patient.mac.folder / "hang").mkdir()
    (patient.mac.folder / "hang" / tool).touch()
    hurry(patient, limit, 2)
    report = patient.report(uid=501)
    assert set(ids(report)) <= others | {"not-examined"} and "not-examined" in ids(report)


def test_a_service_that_hangs_and_does_not_listen_to_signals_is_left_behind(patient, tmp_path):
    pid = tmp_path / "pid"
    patient.executable(patient.guard, f"#!/bin/sh\ntrap '' TERM HUP INT\necho $$ >{pid}\n"
                                      "while :; do /bin/sleep 0.1; done\n")
    hurry(patient, 10, 2)
    report = patient.report(uid=501)
    assert {"service-outdated", "not-examined"} == set(ids(report))
    assert report["device_id"]["printed"] is None
    # Nobody may have asked yet how it ended, so the process may still have its number.
    state = subprocess.run(["ps", "-o", "state=", "-p", pid.read_text().strip()], text=True, check=False,
                           stdout=subprocess.PIPE).stdout
    assert state.strip() in ("", "Z")


def test_what_a_service_leaves_behind_is_not_waited_for_and_writes_into_no_other_answer(patient, tmp_path):
    pid = tmp_path / "pid"
    patient.executable(patient.guard, f"""#!/bin/sh
        echo '{{"device_id": "GEN-1"}}'
        (until grep -q id.json "$MAC/calls"; do /bin/sleep 0.001; done # is the next question
         while :; do printf forged; /bin/sleep 0.001; done) &
        echo $! >{pid}
        """)
    try:
        started = time.monotonic()
        report = patient.report(uid=501)
        assert time.monotonic() - started < 30
        assert report["device_id"]["printed"] == "GEN-1"
    finally:
        os.kill(int(pid.read_text()), signal.SIGKILL)


def test_whoever_ends_it_ends_what_it_was_asking(patient, tmp_path):
    (patient.mac.folder / "hang").mkdir()
    (patient.mac.folder / "hang/codesign").touch()
    (tmp_path / "temporary").mkdir()
    with subprocess.Popen(["/bin/bash", ROOT / patient.doctor, "--line"], stdout=subprocess.PIPE, text=True,
                          env=patient.mac.environment(501, TMPDIR=str(tmp_path / "temporary"))) as doctor:
        while not patient.mac.calls("codesign"):
            time.sleep(0.05)
        doctor.terminate()
        assert doctor.communicate(timeout=10)[0] == "" and doctor.returncode == 1  # nobody has the pipe
    assert not list((tmp_path / "temporary").iterdir())
    assert not patient.mac.left_running()


@pytest.mark.parametrize("hangs", [False, True])
def test_in_the_background_of_a_terminal_it_neither_stops_nor_takes_the_terminal(patient, hangs):
    if hangs:
        (patient.mac.folder / "hang").mkdir()
        (patient.mac.folder / "hang/lsof").touch()
        hurry(patient, 10, 1)
    shell, terminal = pty.fork()
    if shell == 0:  # the session's leader, whose terminal it is
        with open(patient.mac.folder / "report", "w", encoding="utf-8") as report:
            with subprocess.Popen(["/bin/bash", ROOT / patient.doctor, "--line"], stdout=report, stderr=report,
                                  env=patient.mac.environment(501), preexec_fn=os.setpgrp) as doctor:
                status = os.waitpid(doctor.pid, os.WUNTRACED)[1]
                os._exit(os.WIFSTOPPED(status) or os.tcgetpgrp(0) != os.getpgrp())
    status = os.waitpid(shell, 0)[1]
    os.close(terminal)
    assert status == 0
    assert (patient.mac.folder / "report").read_text() == (
        "not-examined 1.0.0 authorized\n" if hangs else "healthy 1.0.0 authorized\n")


def test_nothing_is_left_in_the_temporary_folder(patient, tmp_path):
    (tmp_path / "temporary").mkdir()
    patient.examine(uid=501, variables={"TMPDIR": str(tmp_path / "temporary")})
    assert not list((tmp_path / "temporary").iterdir())


def test_root_writes_to_no_folder_of_a_user(patient):
    """Whose folder it is can put links there."""
    result = patient.examine("--line", variables={"TMPDIR": str(patient.home / "temporary")})
    assert (result.stdout, result.stderr) == ("healthy 1.0.0 authorized\n", "")


def test_a_service_cannot_type_at_the_terminal_of_root(patient):
    """Who may write to a terminal may type there, and root's shell would run it."""
    patient.executable(patient.guard, "#!/bin/sh\nif (: >/dev/tty) 2>/dev/null; then id=typed; else id=alone; fi\n"
                                      "echo \"GEN-$id.\"\n")
    command = ["script", "-qec", f"/bin/bash {ROOT / patient.doctor} --json", "/dev/null"]
    text = patient.mac.run(patient.doctor, uid=0, command=command).stdout
    assert json.loads(text)["device_id"]["printed"] in (None, "GEN-alone.")
    text = patient.mac.run(patient.doctor, uid=0, command=command, variables={"SUDO_USER": "ann"}).stdout
    assert json.loads(text)["device_id"]["printed"] == "GEN-typed."  # whose terminal it is


def test_a_home_that_is_not_there_cannot_be_examined(patient):
    patient.mac.home("bob").rmdir()
    result = patient.examine("--user", "bob")
    assert (result.returncode, result.stdout) == (1, "") and "no home folder" in result.stderr


def test_what_tests_set_counts_for_nothing_through_sudo(patient):
    patient.examine("--help", variables={"SUDO_UID": "501"})
    assert patient.mac.calls() == []


# How it is called ---------------------------------------------------------------------------------

@pytest.mark.parametrize("arguments", [
    ["--halp"], ["ann"], [""], ["-j"], ["--user"], ["--user", ""], ["--user", "eve"], ["--user", "root"],
    ["--user", "_www"], ["--user", "nobody"], ["--user", "501"], ["--user", "#0"], ["--user", "ann\nbob"],
    ["--user", "../ann"], ["--user", "$(id)"], ["--user", "-u"], ["--user", "a" * 5000], ["--archive"],
    ["--archive", ""], ["--archive", "/"], ["/", "Mac", "eve"], ["/", "Mac", "ann", "--halp"],
    ["/", "Mac", "ann", "bob"], ["/Volumes/Other", "Mac", "ann"], ["*"], ["--json\n"], ["/"]],
    ids=lambda each: repr(each)[:40])
def test_what_makes_no_sense_is_refused(patient, arguments):
    result = patient.examine(*arguments)
    assert (result.returncode, result.stdout) == (2, "")
    assert "Nothing was examined." in result.stderr
    assert {call[1] for call in patient.mac.calls()} <= {"id", "stat"}


@pytest.mark.parametrize("owner", ["root", "_mbsetupuser", ""])
def test_somebody_has_to_be_at_the_screen_or_named(patient, owner):
    patient.mac.at_the_screen(owner)
    result = patient.examine()
    assert (result.returncode, result.stdout) == (2, "") and "Nobody is logged in" in result.stderr
    assert patient.examine("--user", "ann", "--line").stdout == "healthy 1.0.0 authorized\n"


@pytest.mark.parametrize("arguments", [[], ["/", "Mac", "", ""], ["/", "Mac", "loginwindow"]], ids=str)
def test_an_inventory_is_told_that_nobody_is_at_the_screen(patient, arguments):
    patient.mac.at_the_screen("root")
    result = patient.examine(*arguments, "--line")
    assert (result.returncode, result.stdout, result.stderr) == (2, "nobody-logged-in - -\n", "")


def test_an_inventory_is_told_that_nothing_could_be_examined(patient):
    patient.mac.home("bob").rmdir()
    result = patient.examine("--user", "bob", "--line")
    assert (result.returncode, result.stdout, result.stderr) == (1, "not-examined - -\n", "")
    result = patient.examine("--line", uid=501, variables={"TMPDIR": "/nowhere"})
    assert (result.returncode, result.stdout) == (1, "not-examined - -\n")


def test_a_user_examines_the_own_installation_only(patient):
    assert patient.examine("--user", "ann", "--line", uid=501).returncode == 0
    result = patient.examine("--user", "bob", uid=501)
    assert result.returncode == 2 and "Only root" in result.stderr


def test_help_is_all_that_help_gives(patient):
    result = patient.examine("--help")
    assert (result.returncode, result.stderr) == (0, "") and "Exit status" in result.stdout
    assert {call[1] for call in patient.mac.calls()} <= {"id"}


def test_only_root_sees_who_else_listens(patient):
    taken(patient)
    assert patient.report(uid=501)["listener"]["command"] is None
    assert "only root sees the others" in patient.examine(uid=501).stdout
    assert patient.report()["listener"] == {"command": "python3.12", "pid": 777, "user": "bob"}


# The archive --------------------------------------------------------------------------------------

SECRETS = """GET https://ann:hunter2@intranet.velmor.example/wp-json?token=abc123&x=1 200
Authorization: Bearer abcdef0123456789
user ann.o+work@velmor.example logged in, mail to ann%40velmor.example
{"access_token": "short", "refresh_token":"abc", "note": "x"}
password = correct horse battery staple
Set-Cookie: wordpress_logged_in=ann|17|xyz; Path=/
jwt eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U
key: -----BEGIN PRIVATE KEY-----
opaque c2VjcmV0LXNlY3JldC1zZWNyZXQtc2VjcmV0
Basic YW5uOnB3
""" + f"device {DEVICE_ID} seen\nplain line 42: cannot reach the site: Connection refused\n"
LEAKS = ("hunter2", "abc123", "abcdef0123456789", "velmor.example logged", "ann.o", "ann%40", "short",
         '"abc"', "horse", "|17|", "eyJ", "dozj", "BEGIN", "c2VjcmV0", "YW5uOnB3")


# As services of many makers write them, and what is a secret in each.
LOGGED = [
    ("Set session PHPSESSID=s3ss10n for ann", "s3ss10n"), ("session_id: 5e55", "5e55"),
    ("express connect.sid=s%3Aq8Zk", "q8Zk"), ("sid = 77aa", "77aa"), ("db pwd=hunter3 ok", "hunter3"),
    ("user_passwd2: hunter3", "hunter3"), ("'user_pass' => 'hunter3'", "hunter3"), ("PIN: 4711", "4711"),
    ('{"device_credential":"crd-7"}', "crd-7"), ("X-Auth: kq7", "kq7"), ("otp=815", "815"),
    ("wordpress_sec_1f2e=ann%7C17", "C17"), ("type 123-456-789 on the page", "456"),
    ("enter WDJB-MJHT within 10 minutes", "MJHT"), ("license AB12C-DE34F-GH56I sent", "DE34F"),
    ("activation code 123456 expires", "123456"), ("Your code is 83920184.", "83920184"),
    ("application password abcd EFGH 1234 ijkl MNOP 6789 made", "ijkl"),
    ("opening https://x.example/authorize?kq7zz", "kq7zz"), ("at https://x.example/cb#kq7zz then", "kq7zz"),
    ("GET /authorize?code=kq7zz&state=1", "kq7zz"), ("proxy http://ann:hunter3@proxy:3128", "hunter3"),
    ("aws AKIAIOSFODNN7EXAMPLEKEYS", "IOSFODNN")]
HARMLESS = [
    f"enrolled as {DEVICE_ID}", "enrolled as GEN-0123456789abcdef0123456789abcdef", "GEN-A1B-C2D and GEN-123-456-789",
    "2026-11-21T13:00:00Z: cannot connect to 10.0.0.7:443: error 61, exit status 1",
    "state authorized, last heartbeat 2026-11-21 13:00:00", "curl: (28) Operation timed out after 4001 ms",
    "\tlast exit code = 78: EX_CONFIG", "outside: 3 requests, inside: 4", "error code 404, OSStatus -25300"]


def archive(patient, *arguments, uid=0):
    path = patient.mac.folder.parent / "for support.tar.gz"
    result = patient.examine("--archive", path, *arguments, uid=uid)
    assert f"Wrote {path}" in result.stderr
    assert path.stat().st_mode & 0o077 == 0
    with tarfile.open(path) as file:
        return {member.name.partition("/")[2]: file.extractfile(member).read().decode()
                for member in file if member.isfile()}


@pytest.mark.parametrize("uid", [0, 501])
def test_an_archive_has_what_support_needs_and_no_secrets(patient, uid):
    (patient.support / "logs/launchd.err.log").write_text(SECRETS)
    (patient.support / "credentials.json").write_text('{"token": "hunter2"}')
    path = patient.agents / f"{SERVICE}.plist"
    path.write_text(path.read_text().replace(
        "  <key>RunAtLoad", "  <key>API_TOKEN</key>\n  <string>hunter2</string>\n  <key>RunAtLoad"))
    files = archive(patient, uid=uid)
    assert set(files) == {
        "README.txt", "report.txt", "report.json", "files.txt", "signatures.txt", "launchd.err.log",
        f"{SERVICE}.job.txt", f"{MENUBAR}.job.txt", f"{SERVICE}.plist.txt", f"{MENUBAR}.plist.txt"}
    everything = "".join(files.values())
    assert not [leak for leak in LEAKS if leak in everything]
    log = files["launchd.err.log"]
    assert f"device {DEVICE_ID} seen" in log
    assert "plain line 42: cannot reach the site: Connection refused" in log
    assert json.loads(files["report.json"])["healthy"] is True
    assert "TeamIdentifier=ABCDE12345" in files["signatures.txt"]
    assert "state = running" in files[f"{SERVICE}.job.txt"]
    assert "nonsense" not in everything
    assert "/Library/Application Support/VelmorPellix/velmor-guard</string>" in files[f"{SERVICE}.plist.txt"]
    assert files[f"{SERVICE}.plist.txt"].count("<line not written by the application>") == 2


@pytest.mark.parametrize("line, secret", LOGGED)
def test_a_secret_of_any_kind_stays_out_of_an_archive(redact, line, secret):
    assert secret not in redact(line) and "<" in redact(line)


@pytest.mark.parametrize("line", HARMLESS)
def test_what_is_no_secret_stays_in_an_archive(redact, line):
    assert redact(line) == line


@pytest.mark.parametrize("text", ["GEN-1234567890abcdef-1234567890 ", "a", "code ", "password", "://a@", "A1B-", "x?y=", "\1"])
def test_a_long_line_takes_no_longer_than_its_length(redact, text):
    started = time.monotonic()
    redact(text * (65536 // len(text)))
    redact("GEN-" + text * (65536 // len(text)))
    assert time.monotonic() - started < 20


@pytest.fixture(scope="module")
def redact():
    """The redactor alone, as it takes a while to examine a Mac."""
    script = (ROOT / Patient.doctor).read_text()
    functions = "".join(re.findall(r"^(?:redacted|in_any_case)\(\) \{.*?^\}\n", script, re.MULTILINE | re.DOTALL))
    return lambda line: subprocess.run(
        ["/bin/bash", "-c", f"set -u\n{functions}redacted"], input=f"{line}\n", env={"LC_ALL": "C"}, text=True,
        check=True, stdout=subprocess.PIPE).stdout.removesuffix("\n")


@pytest.mark.parametrize("uid", [0, 501])
def test_a_report_that_is_handed_on_has_no_secrets_of_others(patient, uid):
    site = "https://ann:hunter2@x.example/?token=abc123"
    (patient.support / "managed.json").write_text(json.dumps({"site": site}))
    patient.answer({"state": "token=abc123", "device_id": "ann@velmor.example"})
    patient.print_id(json.dumps({"device_id": "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9"}))
    (patient.agents / f"{SERVICE}.plist").write_text(PROPERTY_LIST.format(
        label=SERVICE, program="/opt/guard --password=hunter2"))
    assert patient.report(uid=uid)["service"]["site"] == site  # for whoever asks it is what it is
    files = archive(patient, uid=uid)
    for name, text in files.items():
        assert not [leak for leak in ("hunter2", "abc123", "ann@", "eyJ") if leak in text], name
    report = json.loads(files["report.json"])
    assert report["service"]["site"] == "https://<name>@x.example/?<query>"
    assert report["device_id"] == {"answered": "<e-mail>", "printed": "<secret>", "same": False}
    assert {"device-id-differs", "state-unknown", "list-broken"} <= set(ids(report))


def test_a_report_that_is_handed_on_names_what_is_ours(patient):
    report = json.loads(archive(patient)["report.json"])
    assert [job["program"] for job in report["jobs"]] == [str(patient.guard), str(patient.program)]
    assert report["device_id"]["answered"] == DEVICE_ID
    assert report["service"]["site"] == "https://intranet.velmor.example"


def test_an_archive_never_replaces_anything(patient, tmp_path):
    path = tmp_path / "a file"
    path.write_text("mine")
    result = patient.examine("--archive", path)
    assert result.returncode == 2 and path.read_text() == "mine"
    link = tmp_path / "a link"
    link.symlink_to(tmp_path / "target")
    assert patient.examine("--archive", link).returncode == 2
    assert not (tmp_path / "target").exists()


def test_an_archive_that_cannot_be_written_is_a_failure(patient, tmp_path):
    result = patient.examine("--archive", tmp_path / "no folder/file")
    assert result.returncode == 1 and "Could not write" in result.stderr
    assert "Healthy" in result.stdout


def test_a_log_that_leads_elsewhere_is_read_as_its_user(mac, patient):
    (patient.support / "logs/launchd.err.log").symlink_to("/etc/hostname")
    archive(patient)
    assert not [call for call in mac.calls("stat", "xattr") if call[0] == "0" and "logs" in call[-1]]


# The documents ------------------------------------------------------------------------------------

def known_findings():
    result = subprocess.run(["/bin/bash", ROOT / Patient.doctor, "--findings"], check=True, text=True,
                            stdout=subprocess.PIPE)
    return [line.split("\t") for line in result.stdout.splitlines()]


def plain(cell):
    """A cell of a table without its Markdown."""
    return re.sub(r"\[([^]]*)\]\([^)]*\)", r"\1", cell.replace("`", "")).replace("\\|", "|").strip()


def table_rows():
    """The rows of the troubleshooting tables that have a column for doctor, by its heading."""
    heading = None
    for line in DOCUMENT.read_text().partition("## Troubleshooting")[2].splitlines():
        if not line.startswith("|"):
            heading = None
            continue
        cells = [plain(cell) for cell in re.split(r"(?<!\\)\|", line)[1:-1]]
        if heading is None:
            heading = cells
        elif "doctor" in heading and not set(line) <= set("|- "):
            assert len(cells) == len(heading), line
            yield dict(zip(heading, cells))


def test_the_troubleshooting_tables_have_every_finding_with_its_remedy():
    documented = [(name, row["remedy"]) for row in table_rows()
                  for name in row["doctor"].split(", ") if name]
    assert sorted(documented) == sorted((name, remedy) for name, _, remedy in known_findings())


def samples():
    """Each sample of the document: what was done to the patient, and what doctor says."""
    return re.findall(r"```text doctor: ([^\n]*)\n(.*?)```", DOCUMENT.read_text(), re.DOTALL)


@pytest.mark.parametrize("name, text", samples(), ids=[name for name, _ in samples()])
def test_a_sample_is_what_doctor_says(patient, name, text):
    if name != "healthy":
        BROKEN[name][0](patient)
    shown = patient.examine().stdout.replace(str(patient.mac.disk), "")
    assert shown == text


def test_there_are_samples():
    assert {"healthy"} < {name for name, _ in samples()}


def test_names_are_those_of_the_sources():
    script = (ROOT / Patient.doctor).read_text()
    paths = (ROOT / "install/Paths.h").read_text()
    for variable, constant in (("service_label", "serviceLabel"), ("menubar_label", "menubarLabel")):
        assert f"\n{variable}={re.search(rf'{constant} = .([^;]+).;', paths)[1]}\n" in script
    states = re.findall(r'^    \{"(\w+)", ', (ROOT / "model/TrustState.cpp").read_text(), re.MULTILINE)
    judged = re.findall(r"^    (\w+)\) ", script.partition("judge_trust()")[2].partition("}")[0], re.MULTILINE)
    assert set(states) == set(judged) | {"unknown"}
    port = re.search(r"servicePort = (\d+);", (ROOT / "install/LaunchAgents.h").read_text())[1]
    assert f"\nservice_port={port}\n" in script

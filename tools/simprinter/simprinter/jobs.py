"""Preset jobs: jobs a printer already holds when it starts, each following a script of states.

A scenario gives a printer "jobs": a list of
    {"category": "Print", "states": ["Processing", 204, "Completed"], "cancel": "accept",
     "url": "http://{address}:{http_port}/Jobs/JobList/{id}"}
Job N of the list is served at /Jobs/JobList/N (jobs that a command starts later take the next
numbers). Each GET of the job takes the next state of its script; after the last one the last
repeats. A state 204 answers "204 No Content" without a document. A state is sent as given, so a
script may name a state no printer has. The job list shows each job with the state its last GET
gave (before any GET: the script's first state; a 204 shows the state before it).

A cancel (a PUT of the state Canceled to the job): "accept" (default) answers 200 and the job
stays Canceled; "refuse" answers 403 and changes nothing; "ignore" answers 200 and the script goes
on as if nothing had been asked. "url" is the job's JobUrl text ({address}, {http_port},
{https_port}, {id} are filled in); by default the path /Jobs/JobList/N.
"""

import re

from .config import ScenarioError, reject_unknown_keys

NO_CONTENT = "204"
_KEYS = {"category", "states", "cancel", "url"}


def parse_jobs(value, where, key="jobs"):
    if value is None:
        return []
    if not isinstance(value, list):
        raise ScenarioError(f"{where}: {key} is a list of objects")
    jobs = []
    for i, raw in enumerate(value):
        here = f"{where}.{key}[{i}]"
        if not isinstance(raw, dict):
            raise ScenarioError(f"{here}: an object")
        reject_unknown_keys(raw, _KEYS, here)
        states = raw.get("states", ["Processing"])
        if isinstance(states, (str, int)):
            states = [states]
        if not isinstance(states, list) or not states or not all(
                isinstance(s, (str, int)) and not isinstance(s, bool) for s in states):
            raise ScenarioError(f"{here}: states is a state or a non-empty list of states")
        states = [str(s) for s in states]
        if any(s.isdigit() and s != NO_CONTENT for s in states):
            raise ScenarioError(f"{here}: the only number a state may be is 204")
        cancel = raw.get("cancel", "accept")
        if cancel not in ("accept", "refuse", "ignore"):
            raise ScenarioError(f"{here}: cancel is 'accept', 'refuse' or 'ignore'")
        jobs.append({"category": str(raw.get("category", "Print")), "states": states,
                     "cancel": cancel, "url_text": str(raw.get("url", ""))})
    return jobs


def preset_jobs(setups, address, ports):
    """The printer's job records for its preset jobs, numbered from 1."""
    records = []
    for number, preset in enumerate(setups, start=1):
        path = f"/Jobs/JobList/{number}"
        url = path
        if preset["url_text"]:
            url = preset["url_text"].format(address=address, http_port=ports["http"],
                                            https_port=ports["https"], id=number)
        first = next((s for s in preset["states"] if s != NO_CONTENT), "Processing")
        records.append({"id": number, "url": url, "category": preset["category"], "state": first,
                        "state_update": f"{number}-0", "polls": 0, "preset": preset,
                        "cursor": 0, "canceled": False})
    return records


def next_state(job):
    """The state this GET answers (NO_CONTENT for an empty answer); moves the script on."""
    job["polls"] += 1
    if job["canceled"]:
        return "Canceled"
    states = job["preset"]["states"]
    state = states[min(job["cursor"], len(states) - 1)]
    job["cursor"] += 1
    if state != NO_CONTENT:
        job["state"] = state
    job["state_update"] = f"{job['id']}-{job['cursor']}"
    return state


def cancel(job, body):
    """(status, note) of a PUT to a preset job."""
    state = re.search(rb"JobState>\s*([A-Za-z]+)\s*<", body)
    if not state or state.group(1) != b"Canceled":
        return 400, "bad job change"
    mode = job["preset"]["cancel"]
    if mode == "refuse":
        return 403, "cancel refused"
    if mode == "ignore":
        return 200, "cancel ignored"
    job["canceled"] = True
    job["state"] = "Canceled"
    return 200, "job canceled"


# ----- jobs that a command starts -------------------------------------------------------------
#
# A scenario may give a printer "started_jobs": scripts in the form of "jobs" above (category and
# url are the command's own and are not given). The n-th job that a PUT or POST starts follows the
# n-th script (Canceled at once, ProcessingError, Processing for ever, 204 between states ...);
# jobs started after the last script behave as usual (Processing, then Completed).
#
# The printer field "job_location" chooses the Location of the 201 answer: "url" (default) the
# job's absolute URL, "path" the path "/Jobs/JobList/N" alone, "host_only" the scheme and host
# without a path (a URL without its third '/').

LOCATIONS = ("url", "path", "host_only")


def parse_started_jobs(value, where):
    if value is None:
        return []
    if isinstance(value, list):
        for i, raw in enumerate(value):
            if isinstance(raw, dict) and ({"category", "url"} & set(raw)):
                raise ScenarioError(f"{where}.started_jobs[{i}]: category and url are the command's own")
    return parse_jobs(value, where, "started_jobs")


def check_location(value, where):
    if value not in LOCATIONS:
        raise ScenarioError(f"{where}.job_location: one of {', '.join(LOCATIONS)}")


def started_job(number, category, url, script):
    """The record of a job a command started; it follows the script when one is given."""
    record = {"id": number, "url": url, "category": category, "state": "Processing",
              "state_update": f"{number}-1", "polls": 0}
    if script is not None:
        first = next((s for s in script["states"] if s != NO_CONTENT), "Processing")
        record.update({"state": first, "preset": script, "cursor": 0, "canceled": False})
    return record


def location(kind, scheme, address, port, path):
    if kind == "path":
        return path
    if kind == "host_only":
        return f"{scheme}://{address}:{port}"
    return f"{scheme}://{address}:{port}{path}"

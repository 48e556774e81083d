#!/usr/bin/env python3
"""Validates the programs' JSON output against the schemas in docs/schema/.

As a module:  check(document, "status") -> list of faults (empty when valid)
As a program: json_schema.py SCHEMA_NAME [FILE]   (standard input without FILE;
              a FILE of several lines, one document each, as history.jsonl)
Exit status 0 when every document is valid. Needs python3-jsonschema.
"""

import json
import os
import sys
import warnings

import jsonschema

# RefResolver is what Debian 12's jsonschema (4.10) offers; newer ones still take it.
warnings.filterwarnings("ignore", category=DeprecationWarning, module=__name__)

SCHEMA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "schema")


def _load_all(folder):
    store = {}
    for name in os.listdir(folder):
        if name.endswith(".schema.json"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                schema = json.load(f)
            store[schema["$id"]] = schema
            store[name[: -len(".schema.json")]] = schema
    return store


def _closed(node):
    """The schema with every object that lists its properties closed to others.

    The published schemas let new members come (a reader ignores those it
    does not know); the tests check that the schemas name every member the
    programs print. An object marked "additionalProperties": true stays open
    (its other members are another schema's)."""
    if isinstance(node, list):
        return [_closed(item) for item in node]
    if not isinstance(node, dict):
        return node
    closed = {key: (value if key == "properties" else _closed(value)) for key, value in node.items()}
    if "properties" in node:
        closed["properties"] = {key: _closed(value) for key, value in node["properties"].items()}
        closed.setdefault("additionalProperties", False)
    return closed


def check(document, name, folder=SCHEMA_DIR, strict=True):
    """The faults of document against the schema `name` (status, check, history, history-record, error, ...).

    strict: members the schema does not name are faults too (see _closed)."""
    store = _load_all(folder)
    if strict:
        store = {key: _closed(schema) for key, schema in store.items()}
    schema = store[name]
    jsonschema.Draft202012Validator.check_schema(schema)
    resolver = jsonschema.RefResolver(base_uri=schema["$id"], referrer=schema,
                                      store={k: v for k, v in store.items() if k.startswith("http")})
    validator = jsonschema.Draft202012Validator(schema, resolver=resolver)
    return [f"{'/'.join(map(str, e.absolute_path)) or '(top)'}: {e.message}" for e in validator.iter_errors(document)]


def main(argv):
    if len(argv) not in (1, 2):
        print(__doc__, file=sys.stderr)
        return 2
    with (open(argv[1], encoding="utf-8") if len(argv) == 2 else sys.stdin) as f:
        text = f.read()
    try:
        documents = [json.loads(text)]
    except json.JSONDecodeError:
        documents = [json.loads(line) for line in text.splitlines() if line.strip()]
    faults = [fault for document in documents for fault in check(document, argv[0])]
    for fault in faults:
        print(f"{argv[0]}: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

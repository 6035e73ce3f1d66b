"""rulemodel's report page as a browser renders it: headless Chromium's DOM and screenshot
of the page of a model learnt from a shared split, with its test rows."""

import html.parser
import json
import os
import shutil
import subprocess

import pytest

from conftest import REPO, run_program, shared_split

CHROMIUM = shutil.which("chromium")
pytestmark = pytest.mark.skipif(
    CHROMIUM is None, reason="chromium is not installed (scripts/setup.sh installs it)")


def chromium(tmp_path, *args):
    """Runs headless Chromium with a profile of its own, away from the network."""
    profile = tmp_path / "profile"
    profile.mkdir(exist_ok=True)
    command = [CHROMIUM, "--headless", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    done = subprocess.run(command + list(args), capture_output=True, text=True, timeout=120,
                          check=False)
    assert done.returncode == 0, done.stderr
    return done.stdout


class Tables(html.parser.HTMLParser):
    """The text of every cell of every table with an id, row by row."""

    def __init__(self):
        super().__init__()
        self.tables, self._table, self._row, self._cell = {}, None, None, None

    def handle_starttag(self, tag, attrs):
        if tag == "table" and dict(attrs).get("id"):
            self._table = self.tables.setdefault(dict(attrs)["id"], [])
        elif tag == "tr" and self._table is not None:
            self._row = []
            self._table.append(self._row)
        elif tag in ("td", "th") and self._row is not None:
            self._cell = []
        elif tag == "li" and self._cell is not None and self._cell:
            self._cell.append(" AND ")

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self._cell is not None:
            self._row.append("".join(self._cell).strip())
            self._cell = None
        elif tag == "table":
            self._table = self._row = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell.append(data)


@pytest.fixture
def page(tmp_path):
    """The page of a model of house-votes with its test rows, and the model's rule lines."""
    train, test = shared_split("house-votes"), shared_split("house-votes", "test")
    model = tmp_path / "model.json"
    shown = run_program("tarvel", "-d", train, "-l", "label", "-k", "4", "-p", "1", "-quiet",
                        "-save", model)
    path = tmp_path / "report.html"
    run_program("rulemodel", "report", "-m", model, "-d", test, "-o", path)
    evaluated = json.loads(run_program("rulemodel", "eval", "-m", model, "-d", test, "-o", "json"))
    rules = [line.split(" <=> ", 1)[1] for line in shown.splitlines() if line.startswith("Rule ")]
    return path, rules, evaluated


def test_the_rendered_page_holds_the_rules_and_the_test_figures(tmp_path, page):
    path, rules, evaluated = page
    text = path.read_text(encoding="utf-8")
    assert "http" not in text and "<script" not in text, "the page needs nothing from elsewhere"
    dom = Tables()
    dom.feed(chromium(tmp_path, "--dump-dom", path.as_uri()))
    header, *rows = dom.tables["rules"]
    assert header[:2] == ["rule", "conditions"] and "test precision" in header
    assert [row[1] for row in rows] == rules
    assert [row[0] for row in rows] == [str(i) for i in range(len(rules))]
    _, (_, tp, fn), (_, fp, tn) = dom.tables["test"]
    assert [float(v) for v in (tp, fn, fp, tn)] == [
        evaluated[k] for k in ("true_positives", "false_negatives", "false_positives",
                               "true_negatives")]
    assert [row[0] for row in dom.tables["labels"]][:2] == ["label column", "positive label"]
    assert len(dom.tables["columns"]) > 1 and ["-k", "4"] in dom.tables["options"]


def test_the_screenshot_shows_the_rules(tmp_path, page):
    image = pytest.importorskip("PIL.Image")
    path, _, _ = page
    shot = tmp_path / "shot.png"
    chromium(tmp_path, f"--screenshot={shot}", "--window-size=1000,700", path.as_uri())
    with image.open(shot) as picture:
        assert picture.size == (1000, 700)
        grey = picture.convert("L")
        # The title and the rules table fill the top of the page: dark text on white.
        top = grey.crop((0, 0, 1000, 350))
        dark = sum(1 for v in top.getdata() if v < 128)
        assert dark > 2000, f"only {dark} dark pixels where the rules should be"


def test_the_page_of_several_classes_shows_their_rules_and_matrix(tmp_path):
    train, test = REPO / "data" / "iris.train.csv", REPO / "data" / "iris.test.csv"
    model, path = tmp_path / "model.json", tmp_path / "report.html"
    run_program("tarvel", "-d", train, "-l", "class", "-bins", "5", "-multiclass", "each",
                "-quiet", "-save", model)
    run_program("rulemodel", "report", "-m", model, "-d", test, "-o", path)
    evaluated = json.loads(run_program("rulemodel", "eval", "-m", model, "-d", test, "-o", "json"))
    dom = Tables()
    dom.feed(chromium(tmp_path, "--dump-dom", path.as_uri()))
    header, *rows = dom.tables["rules"]
    assert header[:3] == ["rule", "class", "conditions"] and "test recall" in header
    document = json.loads(model.read_text(encoding="utf-8"))
    assert [row[1] for row in rows] == [c["label"] for c in document["classes"]["list"]
                                        for _ in c["rules"]]
    head, *matrix = dom.tables["test"]
    assert head[1:] == [f"predicted {label}" for label in evaluated["labels"]]
    assert [[float(v) for v in row[1:]] for row in matrix] == evaluated["confusion"]
    assert [row[0] for row in dom.tables["labels"]][:3] == ["label column", "classes", "applied"]
    # Each class's rule set has its objective; the model as a whole has none.
    objectives = [row for row in dom.tables["options"] if row[0].startswith("objective")]
    assert objectives == [[f"objective of {c['label']}", str(c["objective"])]
                          for c in document["classes"]["list"]]

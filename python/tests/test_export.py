"""The exports of a model (rulemodel export, and the package's to_sql, to_pandas_query and
to_python) run in real engines: SQLite through sqlite3, pandas' DataFrame.eval and Python
itself, and give rulemodel predict's labels row for row."""

import csv
import gzip
import json
import os
import pathlib
import re
import sqlite3
import subprocess

import numpy as np
import pandas as pd
import pytest

from conftest import (PROGRAMS, REPO, SHARED_DATA, loans, predicted_by_rulemodel, run_program,
                      shared_split)

USUAL_MISSING = ["", "NA", "NaN", "<nil>", "?"]
NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\Z")


def read_rows(path):
    """The header and the cells of a CSV file as the programs read them: text, blanks around
    a cell dropped."""
    opener = gzip.open if str(path).endswith(".gz") else open
    with opener(path, "rt", newline="", encoding="utf-8") as f:
        rows = [[cell.strip(" \t") for cell in row] for row in csv.reader(f) if row]
    return rows[0], rows[1:]


def columns_of_kind(model_path, kind):
    document = json.loads(pathlib.Path(model_path).read_text(encoding="utf-8"))
    return {c["name"] for c in document["encoding"]["columns"] if c["kind"] == kind}


def numeric_columns(model_path):
    return columns_of_kind(model_path, "numeric")


def imported(model_path, header, rows):
    """The cells as a database import stores them: a missing cell as None, a number as a
    number, any other cell as text but in the model's numeric columns, which hold numbers only
    (a text there as None)."""
    numeric = [name in numeric_columns(model_path) for name in header]

    def stored(cell, number_only):
        if cell in USUAL_MISSING:
            return None
        if NUMBER.match(cell):
            return float(cell)
        return None if number_only else cell

    return [[stored(cell, n) for cell, n in zip(row, numeric)] for row in rows]


def sql_predictions(model_path, header, rows):
    """The model's query run in SQLite over the imported table."""
    db = sqlite3.connect(":memory:")
    columns = ", ".join('"' + name.replace('"', '""') + '"' for name in header)
    db.execute(f"CREATE TABLE data ({columns})")
    db.executemany(f"INSERT INTO data VALUES ({', '.join('?' * len(header))})",
                   imported(model_path, header, rows))
    return [str(label) for (label,) in db.execute(exported(model_path, "sql"))]


def pandas_positive(model_path, header, rows, *args):
    """Where the model's pandas expression (for the class args name) holds on the imported
    table, None as NaN and the 0/1 columns as numbers (true and false in any case as 1 and
    0)."""
    frame = pd.DataFrame(imported(model_path, header, rows), columns=header)
    for name in columns_of_kind(model_path, "binary"):
        frame[name] = frame[name].map(
            lambda cell: {"true": 1, "false": 0}.get(str(cell).lower(), cell)).astype(float)
    return list(frame.eval(exported(model_path, "pandas", *args), engine="python"))


def python_predictions(source, header, rows):
    namespace = {}
    exec(source, namespace)  # noqa: S102 - the exported function is the code under test
    return [str(namespace["predict"](dict(zip(header, row)))) for row in rows]


def exported(model_path, form, *args):
    return run_program("rulemodel", "export", "-m", model_path, "-f", form, *args)


def assert_exports_agree(model_path, csv_path):
    """Every export of the model gives rulemodel predict's labels on every row of the table."""
    expected = list(predicted_by_rulemodel(model_path, csv_path)["prediction"])
    header, rows = read_rows(csv_path)
    # SQLite names are case-insensitive: a table whose names differ only in case (vehicle's
    # Sc.Var.Maxis and Sc.Var.maxis) cannot be imported, so it has no query to check.
    if len({name.lower() for name in header}) == len(header):
        assert sql_predictions(model_path, header, rows) == expected
    assert python_predictions(exported(model_path, "python"), header, rows) == expected
    document = json.loads(pathlib.Path(model_path).read_text(encoding="utf-8"))
    if "classes" not in document:
        positive = str(json.loads(exported(model_path, "json"))["classes"][0]["class"])
        assert pandas_positive(model_path, header, rows) == [label == positive
                                                             for label in expected]
        return
    # A query per class: each row holds for the class it is predicted, and for no other.
    for label in [c["label"] for c in document["classes"]["list"]]:
        assert pandas_positive(model_path, header, rows, "-class", label) == [
            predicted == label for predicted in expected], label


ZERO_ONE_TABLES = ["house-votes", "breast-cancer", "kr-vs-kp", "mushroom", "tic-tac-toe", "adult"]
RAW_TABLES = {"ionosphere": "b", "labor": "bad", "boston": "high", "breast-w": "malignant",
              "unbalanced": "Active", "adult-rare": ">50K"}


@pytest.mark.parametrize("table", ZERO_ONE_TABLES)
def test_exports_agree_on_zero_one_tables(table, tmp_path):
    model = tmp_path / "model.json"
    run_program("tarvel", "-d", shared_split(table), "-l", "label", "-p", 1, "-save", model)
    assert_exports_agree(model, shared_split(table, "test"))


@pytest.mark.parametrize("table,positive", RAW_TABLES.items())
def test_exports_agree_on_raw_tables(table, positive, tmp_path):
    model = tmp_path / "model.json"
    train = shared_split(f"bench/{table}")
    run_program("vemmet", "-d", train, "-l", "class", "-positive", positive, "-bins", 4,
                "-negate", 1, "-p", 1, "-save", model)
    assert_exports_agree(model, shared_split(f"bench/{table}", "test"))


def test_exports_agree_on_raw_adult(tmp_path):
    raw = SHARED_DATA / "raw"
    if not (raw / "adult.data.gz").exists():
        pytest.skip("no raw adult")
    train, test = tmp_path / "adult.csv", tmp_path / "adult.test.csv"
    for plain, packed in [(train, "adult.data.gz"), (test, "adult.test.gz")]:
        header, rows = read_rows(raw / packed)
        plain.write_text("\n".join(",".join(r) for r in [header, *rows]) + "\n",
                         encoding="utf-8")
    model = tmp_path / "model.json"
    run_program("tarvel", "-d", train, "-l", "income", "-positive", ">50K", "-bins", 4,
                "-p", 1, "-save", model)
    assert_exports_agree(model, test)


# Tables of several classes, learnt by both programs in both modes: the repository's iris
# split always; of the shared tables a couple in every run, the rest when
# EXPORT_ALL_TABLES is set (they take a few minutes).
CLASS_TABLES = ["iris", "zoo", "soybean", "vehicle", "segment", "satellite"]
CLASS_TABLES_ALWAYS = {("zoo", "tarvel", "each"), ("soybean", "vemmet", "ordered")}


def class_cases():
    for table in CLASS_TABLES:
        for program in ["tarvel", "vemmet"]:
            for mode in ["each", "ordered"]:
                marks = []
                if table != "iris" and (table, program, mode) not in CLASS_TABLES_ALWAYS:
                    marks = [pytest.mark.skipif(not os.environ.get("EXPORT_ALL_TABLES"),
                                                reason="set EXPORT_ALL_TABLES")]
                yield pytest.param(table, program, mode, marks=marks,
                                   id=f"{table}-{program}-{mode}")


@pytest.mark.parametrize("table,program,mode", class_cases())
def test_exports_agree_on_tables_of_several_classes(table, program, mode, tmp_path):
    if table == "iris":
        train, test = REPO / "data" / "iris.train.csv", REPO / "data" / "iris.test.csv"
    else:
        train, test = shared_split(f"bench/{table}"), shared_split(f"bench/{table}", "test")
    model = tmp_path / "model.json"
    run_program(program, "-d", train, "-l", "class", "-bins", 5, "-multiclass", mode, "-p", 1,
                "-save", model)
    assert_exports_agree(model, test)


# Odd names and values, each read by one rule of its own so that every condition is checked
# alone: blanks, quotes of both kinds, commas, operators, SQL and Python words, unicode, a
# number-valued and a bool-valued category, a missing marker of the model's own (-999).
ODD_TRAIN = {
    "city, country": ["New York, NY", "Paris", 'say "hi"', "it's", "Paris", "New York, NY"],
    "age in years": [30, 51.5, 60, -999, 20, 45],
    "checking_status": ["0<=X<200", ">=200", "0<=X<200", "AND", "no checking", ">=200"],
    'select "from"': ["12", "7", "12", "x", "12", "7"],
    "member": ["True", "False", "True", "False", "False", "True"],
    "ünï`cödé": ["ä b", "c", "ä b", "c", "c", "ä b"],
    "y": [1, 0, 1, 0, 0, 1],
}
ODD_TEST = {
    "city, country": ["New York, NY", "", "it's", "?", 'say "hi"', "Paris", "NA", "x"],
    "age in years": ["30", "-999", "", "60.0", "abc", "1e2", "-999.0", "51.5"],
    "checking_status": [">=200", "0<=X<200", "", "AND", "?", "no checking", "x", "NaN"],
    'select "from"': ["12.0", "12", "", "7", "+12", "1.2e1", "x", "?"],
    "member": ["TRUE", "true", "", "0", "1", "False", "?", "1.0"],
    "ünï`cödé": ["ä b", "", "c", "?", "x", "ä b", "c", "NA"],
}


def write_csv(path, columns):
    frame = pd.DataFrame(columns)
    frame.to_csv(path, index=False)
    return path


def single_feature_models(tmp_path):
    """A model learnt from the odd table, and one model per feature with that feature as its
    only rule."""
    learnt = tmp_path / "learnt.json"
    run_program("tarvel", "-d", write_csv(tmp_path / "train.csv", ODD_TRAIN), "-l", "y",
                "-bins", 2, "-negate", 1, "-na", "-999", "-p", 1, "-save", learnt)
    document = json.loads(learnt.read_text(encoding="utf-8"))
    for k, feature in enumerate(document["encoding"]["features"]):
        document["rules"] = [{"features": [k], "names": [feature["name"]], "pos": 1.0,
                              "neg": 0.0}]
        path = tmp_path / f"feature{k}.json"
        path.write_text(json.dumps(document), encoding="utf-8")
        yield feature["name"], path


def test_odd_names_and_values_round_trip_through_every_export(tmp_path):
    test = write_csv(tmp_path / "test.csv", ODD_TEST)
    header, rows = read_rows(test)
    names = []
    for name, model in single_feature_models(tmp_path):
        names.append(name)
        expected = list(predicted_by_rulemodel(model, test)["prediction"])
        assert sql_predictions(model, header, rows) == expected, name
        assert python_predictions(exported(model, "python"), header, rows) == expected, name
        if "`" not in name:
            assert pandas_positive(model, header, rows) == [
                label == "1" for label in expected], name
    # The table reaches every kind of condition: cuts, categories and their negations.
    assert any("<=" in n for n in names) and any("!=" in n for n in names)
    assert any(n.startswith("not ") for n in names) or any("member" in n for n in names)


def test_python_function_reads_number_and_missing_cells_as_predict_does(tmp_path):
    """A row of Python values: NaN and None are missing, 12.0 is the category 12, True is 1."""
    frame = pd.DataFrame({"size": [3.0, 8.0, np.nan, 9.0, 1.0, 7.5] * 5,
                          "code": ["12", "7", "12", "12", "7", "7"] * 5,
                          "y": [0, 1, 0, 1, 0, 1] * 5})
    model = tmp_path / "model.json"
    run_program("tarvel", "-d", write_csv(tmp_path / "t.csv", frame), "-l", "y", "-bins", 2,
                "-p", 1, "-save", model)
    namespace = {}
    exec(exported(model, "python"), namespace)  # noqa: S102
    test = write_csv(tmp_path / "test.csv", {"size": ["", "9", "9"], "code": ["12", "12", "7"]})
    expected = list(predicted_by_rulemodel(model, test)["prediction"])
    cells = [{"size": np.nan, "code": 12.0}, {"size": 9.0, "code": 12}, {"size": 9, "code": "7"}]
    assert [str(namespace["predict"](row)) for row in cells] == expected
    for missing in (None, pd.NA, np.float32("nan")):
        assert namespace["predict"]({"size": missing, "code": missing}) == 0
    assert str(namespace["predict"]({"size": np.int64(9), "code": np.int64(12)})) == expected[1]


@pytest.mark.parametrize("args,message", [
    (["-f", "xml"], "unknown export format"),
    ([], "-f FORMAT is required"),
])
def test_export_refuses_an_unknown_or_missing_format(args, message, tmp_path):
    model = tmp_path / "model.json"
    run_program("tarvel", "-d", shared_split("house-votes"), "-l", "label", "-p", 1,
                "-save", model)
    done = subprocess.run([str(PROGRAMS / "rulemodel"), "export", "-m", str(model), *args],
                          capture_output=True, text=True, check=False)
    assert done.returncode == 1 and message in done.stderr


def odd_frame():
    """A raw table with odd column names: numbers with NaN, categories with "?" and a comma,
    a 0/1 column of bools, and a label that several columns decide."""
    table = loans(n=240, seed=3)
    rng = np.random.default_rng(3)
    X = table.drop(columns=["id", "decision"]).rename(
        columns={"income": "income, net", "job": "job title"})
    X["member AND"] = rng.random(len(X)) < 0.5
    y = table["decision"].where(~X["member AND"] | (rng.random(len(X)) < 0.7), "no")
    return X, (y == "yes").astype(int).rename("y")


@pytest.mark.parametrize("labels", [["no", "yes"], [0, 1]])
def test_estimator_exports_give_its_predictions(labels):
    from rulesets import TarvelClassifier
    X, y = odd_frame()
    y = y.map(dict(enumerate(labels)))
    model = TarvelClassifier(max_rules=4, bins=4, negate=True, n_jobs=1, random_state=0)
    model.fit(X, y)
    expected = list(model.predict(X))

    db = sqlite3.connect(":memory:")
    X.to_sql("loans", db, index=False)
    assert [label for (label,) in db.execute(model.to_sql(table="loans"))] == expected

    positive = model.classes_[1]
    assert list(X.eval(model.to_pandas_query(), engine="python")) == [
        label == positive for label in expected]
    assert len(X.query(model.to_pandas_query(), engine="python")) == expected.count(positive)
    # Either class by name: the positive one's query is the default one.
    assert model.to_pandas_query(positive) == model.to_pandas_query()
    negative = model.classes_[0]
    assert list(X.eval(model.to_pandas_query(negative), engine="python")) == [
        label == negative for label in expected]

    namespace = {}
    exec(model.to_python(function="decide"), namespace)  # noqa: S102
    assert [namespace["decide"](row) for row in X.to_dict("records")] == expected


def test_rules_hold_their_conditions_as_data():
    from rulesets import TarvelClassifier
    X, y = odd_frame()
    model = TarvelClassifier(max_rules=4, bins=4, n_jobs=1, random_state=0).fit(X, y)
    rules, long = model.rules_, model.conditions_
    assert len(long) == sum(len(c) for c in rules["conditions"])
    assert list(long.columns) == ["rule", "condition", "column", "operator", "value"]
    assert set(long["column"]) <= set(X.columns)
    assert set(long["operator"]) <= {"=", "!=", "<=", ">"}
    for literals, conditions, text in zip(rules["literals"], rules["conditions"],
                                          rules["quoted_text"]):
        assert len(literals) == len(conditions)
        assert text.count(" AND ") == len(conditions) - 1
        for column, operator, value in conditions:
            if operator in ("<=", ">"):
                assert isinstance(value, float)
            else:  # a category's value, or 1 or 0 for a 0/1 column
                assert isinstance(value, str) or value in (0, 1)
    # A name with a blank is quoted where the feature name leaves it bare.
    assert "income, net" in set(long["column"])
    assert rules["quoted_text"].str.contains("`income, net`", regex=False).any()


def test_exports_refuse_what_they_cannot_say():
    from rulesets import TarvelClassifier
    X, y = odd_frame()
    model = TarvelClassifier(max_rules=4, bins=2, n_jobs=1, random_state=0).fit(X, y)
    with pytest.raises(ValueError, match="dialect"):
        model.to_sql(dialect="oracle")
    # The model reads a date column as days, which no target's cells say; JSON names the
    # dates.
    signup = pd.to_datetime([f"2020-{i % 12 + 1:02d}-01" for i in range(60)])
    dated = TarvelClassifier(bins=4, n_jobs=1, random_state=0).fit(
        pd.DataFrame({"signup": signup}), (signup.month > 6).astype(int))
    for export in (dated.to_sql, dated.to_pandas_query, dated.to_python):
        with pytest.raises(ValueError, match='column "signup" holds dates'):
            export()
    document = json.loads(dated._export("json"))
    assert {c.get("scale") for rule in document["classes"][0]["rules"] for c in rule} == {"date"}


def test_readable_text_quotes_names_and_matches_rulemodel_show(tmp_path):
    from rulesets import TarvelClassifier
    X, y = odd_frame()
    model = TarvelClassifier(max_rules=4, bins=4, n_jobs=1, random_state=0).fit(X, y)
    model.save(tmp_path / "model.json")
    text = model.to_text()
    assert text == run_program("rulemodel", "show", "-m", tmp_path / "model.json", "-o", "text")
    lines = text.splitlines()
    assert lines[0] == "Predicts 1 where a rule holds, 0 elsewhere."
    assert len(lines) == 1 + len(model.rules_)
    assert all(line.startswith(f"Rule {i} (pos=") for i, line in enumerate(lines[1:]))
    assert "`income, net` > " in text
    # The programs' format stays what print shows.
    assert str(model).startswith("Rule 0: [")

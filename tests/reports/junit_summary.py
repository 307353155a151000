"""Reads a JUnit document the way CI consumers do and prints what they see.

Lines printed:
  suite <tests> <failures> <skipped> <errors>      attributes as written
  case <classname> <name> <result> <message> <system-out as hex>
  total <tests> <failures> <skipped> <errors>      the parser's own recount
In the message a space is written "_", and a backslash, line feed, carriage
return and tab as "\\", "\\n", "\\r" and "\\t", so each case stays one line.
"""
import sys

from junitparser import Error, Failure, JUnitXml, Skipped

xml = JUnitXml.fromfile(sys.argv[1])
suites = list(xml)
for suite in suites:
    print("suite", suite.tests, suite.failures, suite.skipped, suite.errors)
    for case in suite:
        result = "passed"
        message = "-"
        for entry in case.result:
            if isinstance(entry, Failure):
                result = "failure"
            elif isinstance(entry, Skipped):
                result = "skipped"
            elif isinstance(entry, Error):
                result = "error"
            if entry.message:
                message = (entry.message.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")
                           .replace("\t", "\\t").replace(" ", "_"))
        out = case.system_out or ""
        print("case", case.classname, case.name, result, message, out.encode("utf-8").hex() or "-")
# Reading the top-level totals makes the parser recount every suite from
# its testcase elements.
print("total", xml.tests, xml.failures, xml.skipped, xml.errors)

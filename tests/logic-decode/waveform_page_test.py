"""The waveform page in a real browser: logic-decode writes the page of a real capture, and a
headless Chromium (driven through chromedriver by Selenium) loads it and is checked: the
lanes and the first records are drawn and listed, the wheel zooms, a click on a table row
moves the view to its record. A screenshot is kept at --screenshot.

Without Chromium, chromedriver or Selenium the test skips (exit 77) and says why; with
CI=true it fails instead, so that CI cannot pass without having run it. Chromium is found on
PATH (chromium, chromium-browser, google-chrome) or at $CHROMIUM; chromedriver on PATH or at
$CHROMEDRIVER.

    waveform_page_test.py --program logic-decode --capture X.sr --slot SPI
        --page out.html --screenshot out.png
    waveform_page_test.py --load-only --page big.html --screenshot big.png
        (loads a page made before and prints the time to its first draw)
"""

import argparse
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def give_up(reason):
    if os.environ.get("CI") == "true":
        print("waveform page test: " + reason + " (CI=true: failing)", file=sys.stderr)
        sys.exit(1)
    print("waveform page test skipped: " + reason, file=sys.stderr)
    sys.exit(SKIP)


def find_program(setting, names):
    if os.environ.get(setting):
        return os.environ[setting] if os.access(os.environ[setting], os.X_OK) else None
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    return None


def start_browser(profile):
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        give_up("python3-selenium is not installed for " + sys.executable)
    chromium = find_program("CHROMIUM", ["chromium", "chromium-browser", "google-chrome"])
    driver = find_program("CHROMEDRIVER", ["chromedriver"])
    if chromium is None:
        give_up("no chromium on PATH, nor at $CHROMIUM")
    if driver is None:
        give_up("no chromedriver on PATH, nor at $CHROMEDRIVER")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile, "--window-size=1400,900"]:
        options.add_argument(flag)
    # Chromium refuses to start as root inside its sandbox; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service(driver), options=options)


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        print("failed: " + " ".join(command) + "\n" + result.stderr, file=sys.stderr)
        sys.exit(1)
    return result.stdout


def check(condition, message):
    if not condition:
        print("FAILED: " + message, file=sys.stderr)
        sys.exit(1)
    print("ok: " + message)


def view(browser):
    values = browser.execute_script(
        "const c = document.getElementById('view');"
        "return [Number(c.dataset.viewStart), Number(c.dataset.viewEnd)];")
    return values[0], values[1]


def wait_for(browser, script, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if browser.execute_script(script):
            return True
        time.sleep(0.05)
    return False


# Counts the pixels of each lane's plot area that differ from the lane's background.
COUNT_INK = """
const canvas = document.getElementById('view');
const context = canvas.getContext('2d');
const ratio = canvas.width / canvas.clientWidth;
const lanes = JSON.parse(canvas.dataset.lanes);
return lanes.map(function (lane) {
  const x = Math.round(150 * ratio);
  const y = Math.round((lane.y + 3) * ratio);
  const w = canvas.width - x;
  const h = Math.round((lane.height - 6) * ratio);
  const pixels = context.getImageData(x, y, w, h).data;
  const background = [pixels[pixels.length - 4], pixels[pixels.length - 3], pixels[pixels.length - 2]];
  let ink = 0;
  for (let i = 0; i < pixels.length; i += 4) {
    if (Math.abs(pixels[i] - 255) + Math.abs(pixels[i + 1] - 255) + Math.abs(pixels[i + 2] - 255) > 60 &&
        Math.abs(pixels[i] - 251) + Math.abs(pixels[i + 1] - 252) + Math.abs(pixels[i + 2] - 253) > 60) {
      ink++;
    }
  }
  return [lane.kind, ink];
});
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program")
    parser.add_argument("--capture")
    parser.add_argument("--slot")
    parser.add_argument("--page", required=True)
    parser.add_argument("--screenshot", required=True)
    parser.add_argument("--load-only", action="store_true",
                        help="only load the page and print the time to its first draw")
    arguments = parser.parse_args()

    records = []
    if not arguments.load_only:
        if not (arguments.program and arguments.capture and arguments.slot):
            parser.error("--program, --capture and --slot make the page")
        run([arguments.program, arguments.capture, "-P", arguments.slot, "--html", arguments.page])
        records = list(csv.DictReader(io.StringIO(run(
            [arguments.program, arguments.capture, "-P", arguments.slot, "--format", "csv"]))))

    with tempfile.TemporaryDirectory() as profile:
        browser = start_browser(profile)
        try:
            started = time.time()
            browser.get("file://" + os.path.abspath(arguments.page))
            drawn = wait_for(browser, "return document.body.dataset.firstDrawMs !== undefined", 120)
            check(drawn, "the page draws")
            first_draw = int(browser.execute_script("return document.body.dataset.firstDrawMs"))
            print("first draw %d ms after navigation (%.2f s until seen)" %
                  (first_draw, time.time() - started))
            errors = [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]
            check(not errors, "no script errors: %s" % errors)
            if not arguments.load_only:
                run_checks(browser, records)
        finally:
            browser.save_screenshot(arguments.screenshot)
            print("screenshot: " + arguments.screenshot)
            browser.quit()


def run_checks(browser, records):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
    from selenium.webdriver.common.by import By

    ink = browser.execute_script(COUNT_INK)
    check(len(ink) >= 2 and all(count > 20 for _, count in ink),
          "every lane (channels and records) is drawn: %s" % ink)

    rows = browser.find_elements(By.CSS_SELECTOR, "#table-rows .row")
    shown = [row for row in rows if row.is_displayed()]
    check(len(shown) > 5, "the table lists rows (%d in the document)" % len(rows))
    check(len(rows) < 200, "the table keeps only the rows in sight in the document")
    first = [cell.text for cell in shown[0].find_elements(By.TAG_NAME, "span")]
    check(first[0] == "0" and first[3] == records[0]["type_name"] and
          first[4] == records[0]["value"],
          "the first row is the first record: %s" % first)

    canvas = browser.find_element(By.ID, "view")
    before = view(browser)
    ActionChains(browser).scroll_from_origin(ScrollOrigin.from_element(canvas), 0, -600).perform()
    zoomed = wait_for(browser, "const c = document.getElementById('view');"
                      "return Number(c.dataset.viewEnd) - Number(c.dataset.viewStart) < %r;"
                      % ((before[1] - before[0]) * 0.9), 5)
    after = view(browser)
    check(zoomed, "the wheel zooms in: view %s -> %s" % (before, after))

    # A record far from the view: the last one listed after scrolling the table to its end.
    browser.execute_script("const b = document.getElementById('table-body');"
                           "b.scrollTop = b.scrollHeight;")
    wait_for(browser, "return document.querySelector('#table-rows .row').dataset.index !== '0';", 5)
    rows = [row for row in browser.find_elements(By.CSS_SELECTOR, "#table-rows .row")
            if row.is_displayed()]
    target = rows[-2]
    index = int(target.get_attribute("data-index"))
    start = int(records[index]["start"])
    target.click()
    moved = wait_for(browser, "const c = document.getElementById('view');"
                     "return Number(c.dataset.viewStart) <= %d && %d < Number(c.dataset.viewEnd);"
                     % (start, start), 5)
    check(moved, "clicking row %d moves the view to its record at sample %d: view %s"
          % (index, start, view(browser)))
    check("selected" in target.get_attribute("class"), "the clicked row is marked")
    ink = browser.execute_script(COUNT_INK)
    check(all(count > 0 for _, count in ink), "the lanes are drawn after the move: %s" % ink)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The report page's region editor in a real browser (headless chromium
driven by Selenium): regions are dragged, resized, their cameras moved and
renamed, the region file is saved, -k films with it, and the written demo
has the camera at the new point wherever the player is in that region.
Hostile labels and demo strings must never run.

    region_editor_test.py KEL SAMPLE.dem

Exits 77 (skipped) when Selenium, chromium or chromedriver is missing.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(why):
    print("SKIP: " + why + ": the region editor is not tried in a browser")
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
except ImportError:
    skip("no python3-selenium")

BROWSER = next((shutil.which(n) for n in ("chromium", "chromium-browser", "google-chrome") if shutil.which(n)), None)
DRIVER = shutil.which("chromedriver") or ("/usr/bin/chromedriver" if os.path.exists("/usr/bin/chromedriver") else None)
if not BROWSER:
    skip("no chromium")
if not DRIVER:
    skip("no chromedriver (chromium-driver)")

KEL, SAMPLE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
FIELDS = ["xmax", "xmin", "ymax", "ymin", "zmax", "zmin", "camx", "camy", "camz"]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def kel(*args, ok=True):
    r = subprocess.run([KEL, *args], capture_output=True)
    if ok and r.returncode != 0:
        sys.exit("FAIL: kel %s exited %d: %s" % (" ".join(args), r.returncode, r.stderr.decode("latin-1")))
    return r


work = tempfile.mkdtemp(prefix="kel-editor-")
os.chdir(work)
downloads = os.path.join(work, "downloads")
os.mkdir(downloads)

# A demo whose strings try to get out of the page: the level's title, a
# player's name and a print (the map stays arena, a plain file name).
HOSTILE_TITLE = "</script><script>window.pwned=1</script>"
HOSTILE_NAME = "<img src=x onerror=window.pwned=2>"
HOSTILE_LABEL = "</script><script>window.pwned=3</script><img/src=x/onerror=window.pwned=4>"
shutil.copy(SAMPLE, "sample.dem")
kel("--text", "sample.dem", "sample.txt")
text = open("sample.txt", encoding="latin-1").read()
text = text.replace('level="The Arena"', 'level="%s"' % HOSTILE_TITLE, 1)
text = text.replace('name="player1"', 'name="%s"' % HOSTILE_NAME, 1)
text = text.replace('text="Welcome to the arena\\n"', 'text="%s\\n"' % HOSTILE_TITLE, 1)
open("hostile.txt", "w", encoding="latin-1").write(text)
kel("--build", "hostile.txt", "hostile.dem")

# Two regions drawn by kel over the path, the second with a hostile label,
# given to --report from another folder.
os.mkdir("cams")
kel("--regions", "hostile.dem", "1", "2")
lines = open("arena.cam").read().split("\n")
words = lines[2].split()
words[0] = HOSTILE_LABEL
lines[2] = " ".join(words)
open("cams/given.cam", "w").write("\n".join(lines))
os.remove("arena.cam")
kel("--report", "hostile.dem", "page.html", "--regions", "cams/given.cam")

# Two levels, the second in protocol 999 with 32-bit coordinates a million
# units out on another map, which has no region file yet.
kel("--protocol", "999", "sample.dem", "wide.dem", "--flags", "0x82")
kel("--text", "wide.dem", "wide.txt")
wide = open("wide.txt", encoding="latin-1").read().replace('"maps/arena.bsp"', '"maps/far.bsp"', 1)
wide = re.sub(r"^((?:entity_update|spawn_baseline) .*)$",
              lambda line: re.sub(r" x=(-?[0-9.]+)", lambda x: " x=%g" % (float(x.group(1)) + 1000000), line.group(1)),
              wide, flags=re.M)
open("far.txt", "w", encoding="latin-1").write(wide)
kel("--build", "far.txt", "far.dem")
kel("--join", "two.dem", "sample.dem", "far.dem")
kel("--report", "two.dem", "two.html")
page_text = open("page.html", encoding="utf-8").read()
check("window.pwned" not in page_text.replace("window.pwned=", ""), "page names window.pwned outside its escapes")
check(page_text.count("<script") == 2, "the page holds its two script elements only")

options = webdriver.ChromeOptions()
options.binary_location = BROWSER
for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1200,1800"):
    options.add_argument(a)
options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                          "download.prompt_for_download": False})
options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
started = time.time()
driver = webdriver.Chrome(service=Service(DRIVER), options=options)
try:
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    driver.get("file://" + os.path.join(work, "page.html"))

    def values(editor, i):
        """A region's nine values as the editor `editor` (a CSS scope, "" for the first) shows them."""
        return {f: int(driver.find_element(By.CSS_SELECTOR, '%s input[data-i="%d"][data-f="%s"]' % (editor, i, f))
                       .get_attribute("value")) for f in FIELDS}

    def wait_for(path):
        """Waits up to five seconds for a download to appear; whether it did."""
        for _ in range(100):
            if os.path.exists(path):
                return True
            time.sleep(0.05)
        return False

    def label(i):
        return driver.find_element(By.CSS_SELECTOR, 'input[data-i="%d"][data-f="label"]' % i)

    def drag(selector, dx, dy):
        el = driver.find_element(By.CSS_SELECTOR, selector)
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", el)
        # The pointer must land on the handle itself, not on what covers it.
        hit = driver.execute_script(
            "var b = arguments[0].getBoundingClientRect();"
            "return document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2) === arguments[0];", el)
        check(hit, selector + " is under the pointer")
        ActionChains(driver).move_to_element(el).click_and_hold().move_by_offset(dx, dy).release().perform()

    check(not driver.execute_script("return document.getElementById('editor-1').hidden"), "the editor shows")
    check(label(1).get_attribute("value") == HOSTILE_LABEL, "the hostile label is shown as it is")
    check(driver.find_element(By.CSS_SELECTOR, ".ed-readout").text.startswith("0:00.000: entity 1 at"),
          "the readout tells where the entity is")

    # The lane under the timeline tells which region holds the player, as
    # the editor's strip does.
    lane = [r.get_attribute("fill") for r in driver.find_elements(By.CSS_SELECTOR, "svg.ed-lane g rect")]
    strip = [r.get_attribute("fill") for r in driver.find_elements(By.CSS_SELECTOR, "svg.ed-strip rect.ed-run")]
    check(len(lane) >= 2 and lane == strip, "the timeline's lane follows the regions: %s %s" % (lane, strip))

    before = values("", 0)
    drag('svg.ed-top .ed-box[data-i="0"]', 40, 0)
    moved = values("", 0)
    dx = moved["xmax"] - before["xmax"]
    check(dx > 0 and moved["xmin"] - before["xmin"] == dx, "dragging the box moves both x bounds alike")
    check(all(moved[f] == before[f] for f in FIELDS if f not in ("xmax", "xmin")), "dragging moves only x")

    drag('svg.ed-top .ed-grip[data-i="0"]', 30, 30)
    resized = values("", 0)
    check(resized["xmax"] > moved["xmax"] and resized["ymin"] < moved["ymin"], "the grip widens the box")
    check(all(resized[f] == moved[f] for f in FIELDS if f not in ("xmax", "ymin")), "the grip moves one corner")

    drag('svg.ed-top .ed-cam[data-i="0"]', -50, -30)
    drag('svg.ed-side .ed-cam[data-i="0"]', 0, -30)
    final = values("", 0)
    check(final["camx"] < resized["camx"] and final["camy"] > resized["camy"], "the camera moves in the top view")
    check(final["camz"] > resized["camz"], "the camera rises in the side view")
    check(all(final[f] == resized[f] for f in FIELDS[:6]), "moving the camera keeps the box")

    # A label of two words is what the reader would split: refused beside
    # the region, and nothing saved.
    label(0).clear()
    label(0).send_keys("two words")
    error = driver.find_element(By.CSS_SELECTOR, 'tr[data-i="0"] .ed-error').text
    check("one word" in error, "a label with a space is refused beside its region: " + error)
    driver.find_element(By.CSS_SELECTOR, 'input[data-i="0"][data-f="zmin"]').send_keys("x")
    error = driver.find_element(By.CSS_SELECTOR, 'tr[data-i="0"] .ed-error').text
    check("zmin is not an integer" in error, "a value that is no integer is refused: " + error)
    zmin = driver.find_element(By.CSS_SELECTOR, 'input[data-i="0"][data-f="zmin"]')
    zmin.clear()
    zmin.send_keys("2147483648")
    error = driver.find_element(By.CSS_SELECTOR, 'tr[data-i="0"] .ed-error').text
    check("zmin is beyond" in error, "a value past 32 bits is refused: " + error)
    driver.find_element(By.CSS_SELECTOR, ".ed-save").click()
    time.sleep(0.3)
    check(os.listdir(downloads) == [], "nothing is saved while a region has errors")
    zmin.clear()
    zmin.send_keys(str(final["zmin"]))
    label(0).clear()
    label(0).send_keys("hall")
    check(driver.find_element(By.CSS_SELECTOR, 'tr[data-i="0"] .ed-error').text == "", "a fixed region has no error")

    driver.find_element(By.CSS_SELECTOR, ".ed-save").click()
    saved = os.path.join(downloads, "arena.cam")
    check(wait_for(saved), "Save region file downloads arena.cam")
    second = values("", 1)
    check(driver.execute_script("return window.pwned") is None, "no hostile text ran")
    problems = [e["message"] for e in driver.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]
    check(problems == [], "the page logs no complaint: %s" % problems)

    # The far level: a region added where the player is, moved, and saved
    # with its large values.
    driver.get("file://" + os.path.join(work, "two.html"))
    check("protocol 999 (flags 0x82)" in driver.find_element(By.TAG_NAME, "body").text, "the level shows its flags word")
    readout = driver.find_element(By.CSS_SELECTOR, "#editor-2 .ed-readout").text
    at = re.search(r"entity 1 at \((-?\d+), (-?\d+), (-?\d+)\)", readout)
    check(at is not None and int(at.group(1)) > 999000, "the far level's first position: " + readout)
    at_x = int(at.group(1)) if at else 0
    driver.find_element(By.CSS_SELECTOR, "#editor-2 .ed-add").click()
    far_before = values("#editor-2", 0)
    check(far_before["xmin"] == at_x - 128 and far_before["xmax"] == at_x + 128, "a new region around the player")
    drag('#editor-2 svg.ed-top .ed-box[data-i="0"]', 0, 40)
    far = values("#editor-2", 0)
    check(far["ymin"] < far_before["ymin"] and far["xmin"] == far_before["xmin"], "the far region moves down")
    driver.find_element(By.CSS_SELECTOR, "#editor-2 .ed-save").click()
    far_saved = os.path.join(downloads, "far.cam")
    check(wait_for(far_saved) and open(far_saved).read() ==
          "far 1\nregion1 %s\n" % " ".join(str(far[f]) for f in FIELDS), "far.cam holds the far region")
    # Deleted again: the map has no region, which -k would refuse.
    driver.find_element(By.CSS_SELECTOR, '#editor-2 .ed-delete[data-i="0"]').click()
    status = driver.find_element(By.CSS_SELECTOR, "#editor-2 .ed-status").text
    check(status.startswith("0 regions; -k places no camera"), "an empty map is told: " + status)
    check(driver.find_elements(By.CSS_SELECTOR, "#editor-2 svg.ed-top .ed-box") == [], "the deleted box is gone")
    check(driver.execute_script("return window.pwned") is None, "no hostile text ran")
    problems = [e["message"] for e in driver.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]
    check(problems == [], "the two-level page logs no complaint: %s" % problems)
finally:
    driver.quit()
browser_time = time.time() - started

if failures or not os.path.exists(saved):
    sys.exit(1)
# The file holds what the page showed, to the unit, in the reader's format.
expected = "arena 2\nhall %s\n%s %s\n" % (" ".join(str(final[f]) for f in FIELDS), HOSTILE_LABEL,
                                          " ".join(str(second[f]) for f in FIELDS))
check(open(saved).read() == expected, "the saved file is the regions as drawn")

# Film with it: the camera stands at the new point whenever the player is in
# the first region.
film = os.path.join(work, "film")
os.mkdir(film)
os.chdir(film)
shutil.copy(os.path.join(work, "hostile.dem"), "in.dem")
shutil.copy(saved, "arena.cam")
kel("-t", "in")
kel("-k", "in", "filmed", "1")
blocks = int(re.search(r"(\d+) blocks", kel("-b", "filmed").stdout.decode("latin-1")).group(1)) - 1


def origins(block):
    out = kel("-p", "filmed", str(block), "400").stdout.decode("latin-1")
    found = {}
    for m in re.finditer(r"Entidad (\d+),.*?Origen (\S+) (\S+) (\S+)", out, re.S):
        found[int(m.group(1))] = tuple(float(v) for v in m.group(2, 3, 4))
    return found


def holds(r, p):
    return r["xmin"] <= p[0] <= r["xmax"] and r["ymin"] <= p[1] <= r["ymax"] and r["zmin"] <= p[2] <= r["zmax"]


inside = 0
for block in range(blocks):
    o = origins(block)
    if 1 not in o or 440 not in o:
        continue
    if holds(final, o[1]):
        inside += 1
        check(o[440] == (final["camx"], final["camy"], final["camz"]),
              "block %d: the camera stands at the new point (%s)" % (block, o[440]))
    elif holds(second, o[1]):
        check(o[440] == (second["camx"], second["camy"], second["camz"]), "block %d: region 2's camera" % block)
    else:
        check(o[440] == o[1], "block %d: with no region the camera is on the player" % block)
check(inside > 0, "the player is in the moved region for some blocks")
info = kel("--info", "filmed.dem").stdout.decode("latin-1")
check("plays to the end" in info or re.search(r"verdict\s+plays", info) is not None, "--info says it plays: " + info)

print("browser part %.1f s, %d blocks filmed in the moved region" % (browser_time, inside))
if failures:
    sys.exit(1)
shutil.rmtree(work)
print("PASS")

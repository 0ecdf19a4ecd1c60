"""A real browser: headless Chromium uploads a log through the form, reads the receipt, logs in as
the committee and finds the upload there."""
import os
import shutil
import tempfile
import unittest

from robot_harness import Robot, make_log

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError:  # scripts/setup installs it
    webdriver = None

DRIVER = "/usr/bin/chromedriver"


@unittest.skipUnless(webdriver and os.path.exists(DRIVER), "needs python3-selenium and chromium-driver")
class BrowserTest(unittest.TestCase):
    def setUp(self):
        self.robot = Robot()
        self.robot.set_password("committee secret")
        self.robot.start()
        options = webdriver.ChromeOptions()
        for arg in ["--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu"]:
            options.add_argument(arg)
        self.browser = webdriver.Chrome(service=Service(DRIVER), options=options)
        self.browser.set_page_load_timeout(30)
        self.browser.implicitly_wait(10)  # a form posted loads its answer before the next look
        self.folder = tempfile.mkdtemp(prefix="corvane-browser-")

    def tearDown(self):
        self.browser.quit()
        self.robot.cleanup()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_upload_through_the_form_then_find_it_as_the_committee(self):
        path = os.path.join(self.folder, "yo9zzz.edi")
        with open(path, "wb") as f:
            f.write(make_log("YO9ZZZ"))
        url = "http://127.0.0.1:%d" % self.robot.port
        b = self.browser
        b.get(url + "/")
        b.find_element(By.NAME, "log").send_keys(path)
        b.find_element(By.CSS_SELECTOR, "form button[type=submit]").click()
        receipt = b.find_element(By.ID, "receipt").text
        self.assertEqual(b.find_element(By.ID, "callsign").text, "YO9ZZZ")
        self.assertTrue(receipt.isdigit())
        b.get(url + "/committee")
        b.find_element(By.NAME, "password").send_keys("committee secret")
        b.find_element(By.CSS_SELECTOR, "form button[type=submit]").click()
        b.find_element(By.LINK_TEXT, receipt).click()
        self.assertIn("YO9ZZZ", b.find_element(By.TAG_NAME, "main").text)


if __name__ == "__main__":
    unittest.main()

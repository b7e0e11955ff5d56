"""End-to-end tests of the native services as the page reaches them."""

import unittest

from harness import Session, ShellTestCase

TOKEN = "tok-5f1e0c7a9b2d4e6f"


class Vault(ShellTestCase):
    def vault_call(self, op, **args):
        return self.session.invoke(op, args, timeout_ms=20000)

    def test_records_survive_a_restart_and_never_sit_in_the_file_in_the_clear(self):
        data_dir = self.session.invoke("path.appDataDir")["value"]
        path = data_dir + "/vault.hold"
        self.assertEqual(self.vault_call("vault.initialize", path=path, password="pass-phrase-of-20-ch")["ok"], True)
        self.assertFalse(self.vault_call("vault.loadClient", path=path, client="norvex")["ok"])
        self.assertTrue(self.vault_call("vault.createClient", path=path, client="norvex")["ok"])
        value = list(TOKEN.encode())
        self.assertTrue(self.vault_call("vault.writeRecord", path=path, client="norvex", key="k", value=value)["ok"])
        self.assertTrue(self.vault_call("vault.save", path=path)["ok"])

        raw = (self.home.data / "net.fernwick.norvex" / "vault.hold").read_bytes()
        self.assertNotIn(TOKEN.encode(), raw)
        self.assertEqual(len((self.home.data / "net.fernwick.norvex" / "salt.txt").read_bytes()), 32)

        self.session.close()
        self.session = Session(self.home)
        self.session.navigate("app://localhost/")
        self.session.wait_for_document()
        self.assertTrue(self.vault_call("vault.initialize", path=path, password="pass-phrase-of-20-ch")["ok"])
        self.assertFalse(self.vault_call("vault.initialize", path=path, password="wrong-phrase-xxxxxxx")["ok"])
        self.assertTrue(self.vault_call("vault.loadClient", path=path, client="norvex")["ok"])
        self.assertEqual(self.vault_call("vault.readRecord", path=path, client="norvex", key="k")["value"], value)
        self.assertTrue(self.vault_call("vault.removeRecord", path=path, client="norvex", key="k")["ok"])
        self.assertTrue(self.vault_call("vault.save", path=path)["ok"])
        self.assertIsNone(self.vault_call("vault.readRecord", path=path, client="norvex", key="k")["value"])

    def test_paths_outside_the_data_directory_are_refused(self):
        data_dir = self.session.invoke("path.appDataDir")["value"]
        for path in ["/tmp/elsewhere.hold", data_dir + "/../vault.hold", data_dir + "/sub/vault.hold", data_dir]:
            reply = self.vault_call("vault.initialize", path=path, password="x")
            self.assertFalse(reply["ok"], path)
            self.assertIn("data directory", reply["value"])
        reply = self.vault_call("vault.writeRecord", path=data_dir + "/vault.hold", client="c", key="k", value=[1, 999])
        self.assertFalse(reply["ok"])


if __name__ == "__main__":
    unittest.main()

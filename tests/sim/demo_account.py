"""The demo account that local_service.py --demo plays: a live account kept in memory.

It answers the application's requests the way the local service does and sends what follows
from them: a connection goes through its "connection_status" steps to shared and then carries
traffic that grows, a disconnection takes it down again, and every change of a computer is
followed by that computer's new record ("notify_list_devs"). Logging this computer out makes
the service ask for a login again ("request_login" with a real certificate request); the
certificate that the web service issues for it ("set_certificate") logs it in again.

The account's starting state comes from a file (sim/demo_account.json). Everything that the
demo sends goes through one worker thread, in order, with short pauses between the steps of
a connection, so that the application sees each step as the service would show it.
"""

import copy
import queue
import threading
import time

from cryptography import x509

import certs

STEP_PAUSE = 0.3
TRAFFIC_PERIOD = 1.0
# Kilobytes per traffic period in and out of a connected device.
TRAFFIC_IN = 412.5
TRAFFIC_OUT = 96.25


class DemoAccount:
    def __init__(self, data, send_command, send_answer):
        """send_command(link, cmd, fields) sends one of the service's commands on a link;
        send_answer(link, message) sends an answer."""
        self.send_command = send_command
        self.send_answer = send_answer
        self.email = data["email"]
        self.server = data.get("server", "")
        self.hid = data["hid"]
        self.local = copy.deepcopy(data["local"])
        self.others = [copy.deepcopy(node) for node in data.get("others", [])]
        _, self.csr = certs.make_csr(self.local["nid"])
        self.logged_in = True
        self.connections = {}  # connection id -> (server node, device id)
        self.next_number = 1
        self.lock = threading.Lock()
        self.steps = queue.Queue()
        self.traffic_links = set()
        threading.Thread(target=self.run_steps, name="demo-steps", daemon=True).start()
        threading.Thread(target=self.run_traffic, name="demo-traffic", daemon=True).start()
        self.handlers = {
            "get_local_list_dev": self.get_local_list_dev,
            "connect_remote_dev": self.connect,
            "disconnect_remote_dev": self.disconnect,
            "set_access_device": self.set_access,
            "set_dev_name": self.set_description,
            "invite_add": self.add_invite,
            "invite_del": self.delete_invite,
            "node_set_name": self.rename_node,
            "node_logout": self.log_out,
            "set_certificate": self.set_certificate,
        }

    # -- the worker
    def later(self, pause, action):
        self.steps.put((pause, action))

    def run_steps(self):
        while True:
            pause, action = self.steps.get()
            if pause:
                time.sleep(pause)
            action()

    def run_traffic(self):
        """While a connection is up, its counters grow and the service reports them."""
        while True:
            time.sleep(TRAFFIC_PERIOD)
            with self.lock:
                reports = []
                for node, devid in self.connections.values():
                    conn = node["devs"][devid]["conn"]
                    conn["kbytes_in"] += TRAFFIC_IN
                    conn["kbytes_out"] += TRAFFIC_OUT
                    reports.append(self.status_of(node, devid, "shared"))
                links = list(self.traffic_links)
            for link in links:
                for report in reports:
                    self.later(0, lambda link=link, report=report: self.send_command(link, "connection_status", report))

    # -- what a new link hears
    def on_link(self, link):
        with self.lock:
            self.traffic_links.add(link)
            commands = self.login_commands() if self.logged_in else self.logout_commands()
        self.send_all(link, commands)

    def on_link_closed(self, link):
        with self.lock:
            self.traffic_links.discard(link)

    def service_status(self):
        return {"status": {"ssl": {"crt_exists": True, "crt_valid": self.logged_in},
                           "server": {"connected": True, "logged": self.logged_in},
                           "usb": {"driver_usb_ok": True, "driver_serial_ok": True}}}

    def login_commands(self):
        nodes = [self.local["nid"]] + [node["nid"] for node in self.others]
        commands = [("service_status", self.service_status()),
                    ("node_info", {"nid": self.local["nid"], "name": self.local["name"], "email": self.email,
                                   "server": self.server, "nodes": nodes})]
        return commands + [("notify_list_devs", self.record(node)) for node in [self.local] + self.others]

    def logout_commands(self):
        return [("service_status", self.service_status()),
                ("request_login", {"name": self.local["name"], "hid": self.hid, "csr": self.csr})]

    def send_all(self, link, commands):
        for cmd, fields in commands:
            self.later(0, lambda cmd=cmd, fields=fields: self.send_command(link, cmd, fields))

    # -- requests
    def handle(self, link, message):
        """Answers a request of the demo's kind (True), or leaves it to the simulator (False)."""
        handler = self.handlers.get(message.get("cmd"))
        if handler is None:
            return False
        with self.lock:
            err, fields, follow = handler(message)
        reply = {"cmd": message.get("cmd"), "tag": message.get("tag"), "err": err}
        reply.update(fields)
        for pause, cmd, body in follow:
            if cmd is None:
                self.later(pause, lambda: self.send_answer(link, reply))
            else:
                self.later(pause, lambda cmd=cmd, body=body: self.send_command(link, cmd, body))
        if not any(cmd is None for _, cmd, _ in follow):
            self.later(0, lambda: self.send_answer(link, reply))
        return True

    # Each handler runs under the lock and returns (err, answer fields, follow-ups); a follow-up
    # is (pause, cmd, fields), and the cmd None places the answer among them.

    def get_local_list_dev(self, message):
        return "OK", self.record(self.local), []

    def connect(self, message):
        node, devid = self.find_device(message.get("nid_server"), message.get("devid"))
        if node is None or node is self.local:
            return "not_found", {}, []
        device = node["devs"][devid]
        if "conn" in device:
            return "already_connected", {}, []
        cid = "demo-conn-%d" % self.take_number()
        device["conn"] = {"cid": cid, "nid_server": node["nid"], "nid_client": self.local["nid"],
                          "email_client": self.email, "link": "udp", "zip": message.get("zip", "lz4"),
                          "st": "shared", "kbytes_in": 0.0, "kbytes_out": 0.0}
        if isinstance(message.get("restore"), bool):
            device["conn"]["restore"] = message["restore"]
        self.connections[cid] = (node, devid)
        steps = [(0, "connection_status", self.status_of(node, devid, "connecting")),
                 (STEP_PAUSE, "connection_status", self.status_of(node, devid, "sharing")),
                 (STEP_PAUSE, "connection_status", self.status_of(node, devid, "shared")),
                 (0, "notify_list_devs", self.record(node)),
                 (0, None, None)]
        return "OK", {"cid": cid}, steps

    def disconnect(self, message):
        cid = message.get("cid")
        if cid not in self.connections:
            return "not_found", {}, []
        node, devid = self.connections.pop(cid)
        disconnecting = self.status_of(node, devid, "disconnecting")
        deleted = self.status_of(node, devid, "deleted")
        del node["devs"][devid]["conn"]
        steps = [(0, "connection_status", disconnecting),
                 (STEP_PAUSE, "connection_status", deleted),
                 (0, "notify_list_devs", self.record(node)),
                 (0, None, None)]
        return "OK", {"cid": cid}, steps

    def set_access(self, message):
        device = self.local["devs"].get(message.get("devid"))
        if device is None or message.get("st") not in ("onl", "lok"):
            return "not_found", {}, []
        device["st"] = message["st"]
        return "OK", {}, self.changed(self.local)

    def set_description(self, message):
        device = self.local["devs"].get(message.get("devid"))
        if device is None:
            return "not_found", {}, []
        device["info"]["nick"] = str(message.get("nick", ""))
        return "OK", {}, self.changed(self.local)

    def add_invite(self, message):
        invite = message.get("invite3")
        if not isinstance(invite, dict) or invite.get("nid") != self.local["nid"]:
            return "not_found", {}, []
        device = self.local["devs"].get(invite.get("devid"))
        if device is None:
            return "not_found", {}, []
        invid = "demo-invite-%d" % self.take_number()
        device["invites"].append({"invid": invid, "to": str(invite.get("to", "")), "st": "created"})
        return "OK", {"invid": invid}, self.changed(self.local)

    def delete_invite(self, message):
        for node in [self.local] + self.others:
            for device in node["devs"].values():
                kept = [i for i in device.get("invites", []) if i.get("invid") != message.get("invid")]
                if len(kept) != len(device.get("invites", [])):
                    device["invites"] = kept
                    return "OK", {"invid": message.get("invid")}, self.changed(node)
        return "not_found", {}, []

    def rename_node(self, message):
        node = self.find_node(message.get("nid"))
        name = message.get("name")
        if node is None or not isinstance(name, str) or not name:
            return "not_found", {}, []
        if any(other is not node and other["name"] == name for other in [self.local] + self.others):
            return "name_exist", {}, []
        node["name"] = name
        return "OK", {"name": name}, self.changed(node)

    def log_out(self, message):
        if message.get("nid") != self.local["nid"] or not self.logged_in:
            return "not_found", {}, []
        self.logged_in = False
        for node, devid in self.connections.values():
            del node["devs"][devid]["conn"]
        self.connections.clear()
        return "OK", {"nid": self.local["nid"]}, [(0, None, None)] + [
            (0, cmd, fields) for cmd, fields in self.logout_commands()]

    def set_certificate(self, message):
        if self.logged_in or not self.certifies_our_key(message.get("certificate")):
            return "bad_certificate", {}, []
        self.logged_in = True
        self.email = str(message.get("email") or self.email)
        return "OK", {}, [(0, None, None)] + [(0, cmd, fields) for cmd, fields in self.login_commands()]

    # -- helpers (under the lock)
    def take_number(self):
        number = self.next_number
        self.next_number += 1
        return number

    def find_node(self, nid):
        for node in [self.local] + self.others:
            if node["nid"] == nid:
                return node
        return None

    def find_device(self, nid, devid):
        node = self.find_node(nid)
        if node is None or devid not in node["devs"]:
            return None, None
        return node, devid

    def changed(self, node):
        """The answer first, then the computer's new record."""
        return [(0, None, None), (0, "notify_list_devs", self.record(node))]

    def status_of(self, node, devid, status):
        """A "connection_status" report of the device's connection."""
        conn = node["devs"][devid]["conn"]
        return {"id_connection": conn["cid"], "id_comp": node["nid"], "id_device": devid, "status": status,
                "auto_connect": bool(conn.get("restore", False)),
                "stats": {"kbytes_in": conn["kbytes_in"], "kbytes_out": conn["kbytes_out"]}}

    def record(self, node):
        """The node as the service sends it, without the demo's own traffic counters."""
        record = copy.deepcopy(node)
        for device in record["devs"].values():
            if "conn" in device:
                device["conn"].pop("kbytes_in", None)
                device["conn"].pop("kbytes_out", None)
        return record

    def certifies_our_key(self, certificate):
        if not isinstance(certificate, str):
            return False
        try:
            issued = x509.load_pem_x509_certificate(certificate.encode())
        except ValueError:
            return False
        ours = x509.load_pem_x509_csr(self.csr.encode()).public_key()
        return issued.public_key().public_numbers() == ours.public_numbers()

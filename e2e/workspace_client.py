"""A second workspace member, signed in over the real OAuth flow, who posts through the REST API."""

from __future__ import annotations

import base64
import hashlib
import json
import secrets
import urllib.error
import urllib.parse
import urllib.request


class _NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def _b64url(data: bytes) -> str:
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def _json(method: str, url: str, body: dict | None = None, token: str | None = None):
    req = urllib.request.Request(url, data=None if body is None else json.dumps(body).encode(), method=method)
    req.add_header("Content-Type", "application/json")
    req.add_header("Accept", "application/json")
    if token:
        req.add_header("Authorization", f"Bearer {token}")
    with urllib.request.urlopen(req, timeout=10) as resp:
        raw = resp.read()
        return json.loads(raw) if raw else None


class Member:
    """Signs in as `email` through /oauth/authorize (auto-approved by the test controls)."""

    def __init__(self, base_url: str, email: str):
        self.base = base_url.rstrip("/")
        client_id = _json("GET", f"{self.base}/norvex/api/v1/oauth_config")["clientId"]
        verifier = _b64url(secrets.token_bytes(48))
        challenge = _b64url(hashlib.sha256(verifier.encode()).digest())
        redirect_uri = "http://127.0.0.1:9/callback"
        query = urllib.parse.urlencode(
            {
                "response_type": "code",
                "client_id": client_id,
                "redirect_uri": redirect_uri,
                "code_challenge": challenge,
                "code_challenge_method": "S256",
                "state": "e2e",
                "test_auto_approve": email,
            }
        )
        opener = urllib.request.build_opener(_NoRedirect)
        try:
            opener.open(f"{self.base}/oauth/authorize?{query}", timeout=10)
            raise AssertionError("authorization did not redirect")
        except urllib.error.HTTPError as redirect:
            location = redirect.headers["Location"]
        code = urllib.parse.parse_qs(urllib.parse.urlparse(location).query)["code"][0]
        tokens = _json(
            "POST",
            f"{self.base}/oauth/token",
            {
                "grant_type": "authorization_code",
                "code": code,
                "redirect_uri": redirect_uri,
                "client_id": client_id,
                "code_verifier": verifier,
            },
        )
        self.token = tokens["access_token"]

    def api(self, method: str, path: str, body: dict | None = None):
        return _json(method, f"{self.base}/norvex/api/v1{path}", body, self.token)

    def post_message(self, channel_id: str, content: str):
        return self.api("POST", f"/channels/{channel_id}/messages", {"content": content})
